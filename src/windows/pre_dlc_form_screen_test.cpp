// The pre-download confirmation on a real X display, answered by real
// clicks and keys, in English at 100 % and 150 % and in Arabic.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "testing/support/xvfb_dialog_fixture_for_tests.h"
#include "uikit_ext/ui_settings.h"
#include "windows/pre_dlc_form.h"

namespace {

// Opens the form over the fixture's main window, once for each scale in percent. The constructor
// replaces the process-wide free-space hook, OpenAndWait records what the form answers, and the
// destructor puts the hook back for later tests.
class PreDlcFormOnScreenTest : public XvfbDialogFixture, public ::testing::WithParamInterface<int> {
 protected:
  PreDlcFormOnScreenTest() : XvfbDialogFixture(GetParam()) {
    // A fixed 87 * 2^30 bytes keeps the text and the screenshots independent of the machine's real
    // drive.
    GetFreeSpaceHooks().measure = [](const std::wstring&, uint64_t* available) {
      *available = uint64_t{87} << 30;
      return true;
    };
    // 3145728 + 524288 = 3670016 bytes, three and a half megabytes.
    context_.preDownload.preDownloadSize = 3 * 1048576 + 512 * 1024;
  }
  ~PreDlcFormOnScreenTest() override { GetFreeSpaceHooks() = savedSpace_; }

  PreDlcForm* OpenAndWait() {
    EXPECT_TRUE(ModalForm::Open(std::make_unique<PreDlcForm>(context_), owner_.get(), [this](int result) {
      answers_.push_back(result);
      // Read inside the callback, because the test is about the owner's state at the moment the
      // answer arrives.
      ownerEnabledAtAnswer_.push_back(owner_->IsWindowEnabled());
    }));
    PreDlcForm* form = nullptr;
    // Pumps events until the form is on screen; after 5 seconds without it the result is null,
    // which the tests assert on.
    EXPECT_TRUE(PumpUntil(5000, [&] { return (form = OnScreen<PreDlcForm>()) != nullptr; }))
        << Describe<PreDlcForm>();
    return form;
  }
  std::string Name(const std::string& what) const { return "predlc_form_" + what + "_" + std::to_string(GetParam()); }

  // Member initialisers run before the constructor's body, so this copy holds the hooks as they
  // were before the replacement.
  const FreeSpaceHooks savedSpace_ = GetFreeSpaceHooks();
  std::vector<int> answers_;
  std::vector<bool> ownerEnabledAtAnswer_;
};

// A click on the confirm button answers 1; Enter 1, Esc 0 and Alt+F4 0,
// each once, with the main window enabled again when the answer comes.
TEST_P(PreDlcFormOnScreenTest, AnsweredByRealClicksAndKeys) {
  PreDlcForm* form = OpenAndWait();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(owner_->IsWindowEnabled());
  Screenshot(Name("offer"));
  ClickOn(*form, L"btn_confirm");
  ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == 1; }));

  const struct {
    KeySym key;
    KeySym modifier;
    int answer;
  } kKeys[] = {{XK_Return, 0, 1}, {XK_Escape, 0, 0}, {XK_F4, XK_Alt_L, 0}};
  for (const auto& k : kKeys) {
    // The main window must have the focus back from the previous form before the next one opens
    // and takes the key.
    ASSERT_TRUE(PumpUntil(5000, [&] { return owner_->IsWindowFocused(); }));
    ASSERT_NE(OpenAndWait(), nullptr);
    PressKey(k.key, k.modifier);
    const size_t expected = answers_.size() + 1;
    ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == expected; }));
    EXPECT_EQ(answers_.back(), k.answer);
  }
  // The first 1 comes from the button click, the other three from Enter, Esc and Alt+F4.
  EXPECT_EQ(answers_, (std::vector<int>{1, 1, 0, 0}));
  for (bool enabled : ownerEnabledAtAnswer_) EXPECT_TRUE(enabled);
  // Leaves time for a late second answer, which the count would then show.
  PumpFor(100);
  EXPECT_EQ(answers_.size(), 4u);
}

// In Arabic the values stand left of their titles at the right edge; the
// cancel button answers 0.
TEST_P(PreDlcFormOnScreenTest, ArabicReadsFromTheRight) {
  // The language is set before the form opens, because InitWindow reads it once to decide on
  // mirroring.
  LauncherSettings settings = context_.GetSettings();
  settings.languageType = kArabicLanguage;
  context_.SetSettings(settings);
  SetCurrentLanguage(L"ar");
  ReloadSkinAndLanguage(L"", {});
  PreDlcForm* form = OpenAndWait();
  ASSERT_NE(form, nullptr);
  // The positions compared below need a finished layout.
  form->ArrangeIfNeeded();
  EXPECT_LT(form->FindControl(L"text_size_value")->GetPos().right,
            form->FindControl(L"text_size_title")->GetPos().left);
  Screenshot(Name("arabic"));
  ClickOn(*form, L"btn_cancel");
  ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == 1; }));
  EXPECT_EQ(answers_[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, PreDlcFormOnScreenTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
