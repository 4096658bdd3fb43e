#include "windows/pre_dlc_form.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "platform/ui/box.h"
#include "platform/ui/event.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

class PreDlcFormTest : public DialogFixture {
 protected:
  PreDlcFormTest() : inside_(scratch_.path()) {
    GetFreeSpaceHooks().measure = [this](const std::wstring& path, uint64_t* available) {
      measured_.push_back(path);
      if (!freeBytes_) return false;
      *available = *freeBytes_;
      return true;
    };
  }
  ~PreDlcFormTest() override { GetFreeSpaceHooks() = savedSpace_; }

  // Opens the form over the main window as the offer page does.
  PreDlcForm* Open() {
    const bool shown = ModalForm::Open(std::make_unique<PreDlcForm>(context_), owner_.get(),
                                       answers_.Callback(owner_.get(), L"PreDlcForm"));
    EXPECT_TRUE(shown);
    return OpenForm<PreDlcForm>();
  }
  void SetLanguage(int languageType) {
    LauncherSettings settings = context_.GetSettings();
    settings.languageType = languageType;
    context_.SetSettings(settings);
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  const FreeSpaceHooks savedSpace_ = GetFreeSpaceHooks();
  std::optional<uint64_t> freeBytes_ = uint64_t{5} << 30;
  std::vector<std::wstring> measured_;
  Answers answers_;
};

// The size to download and the space free on the drive of the pre-download
// folder, each as a size text with one leading blank; a drive that cannot
// be measured leaves the space empty, and the form is still shown.
TEST_F(PreDlcFormTest, ShowsTheSizeAndTheFreeSpaceOfThePreDownloadFolder) {
  const struct {
    uint64_t size;
    std::optional<uint64_t> free;
    const wchar_t* sizeText;
    const wchar_t* spaceText;
  } kCases[] = {
      {0, uint64_t{5} << 30, L" 0.00KB", L" 5.00G"},
      {1023, uint64_t{1} << 20, L" 1.00KB", L" 1.00M"},  // rounded
      {1048576, 512, L" 1.00M", L" 0.50KB"},
      {3221225472u, std::nullopt, L" 3.00G", L""},  // not measurable
  };
  for (const auto& c : kCases) {
    context_.preDownload.preDownloadSize = c.size;
    freeBytes_ = c.free;
    measured_.clear();
    PreDlcForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetWindowName(), L"PreDlcForm");
    EXPECT_FALSE(owner_->IsWindowEnabled());
    EXPECT_EQ(TextOf(form, L"text_size_value"), c.sizeText) << c.size;
    EXPECT_EQ(TextOf(form, L"text_space_value"), c.spaceText) << c.size;
    EXPECT_EQ(TextOf(form, L"wnd_title"), L"PRE-DOWNLOAD");
    EXPECT_EQ(TextOf(form, L"text_size_title"), L"Required disk space:");
    // Asked for the program's own pre-download folder, made absolute.
    ASSERT_EQ(measured_.size(), 1u);
    EXPECT_EQ(std::filesystem::path(measured_[0]),
              (std::filesystem::current_path() / "update" / "predownload").lexically_normal());
    form->OnCancel();
    loop_->RunUntilIdle();
  }
  EXPECT_EQ(answers_.Values(), (std::vector<int>{0, 0, 0, 0}));
}

// Arabic reads from the right: both rows stand at the right edge with the
// value left of its title. Any other language keeps the skin's order.
TEST_F(PreDlcFormTest, ArabicPutsTheValuesLeftOfTheirTitlesAtTheRight) {
  for (int language : {0, kArabicLanguage}) {
    SetLanguage(language);
    PreDlcForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->ArrangeIfNeeded();
    for (const auto& row : {std::pair{L"size_box", L"text_size"}, std::pair{L"space_box", L"text_space"}}) {
      ui::Box* box = form->FindControl(row.first)->AsBox();
      ASSERT_NE(box, nullptr);
      ui::Control* title = form->FindControl(std::wstring(row.second) + L"_title");
      ui::Control* value = form->FindControl(std::wstring(row.second) + L"_value");
      const ui::Rect card = box->GetParent()->GetPos();
      if (language == kArabicLanguage) {
        EXPECT_EQ(box->GetHorAlign(), ui::HorAlign::kRight);
        EXPECT_LE(value->GetPos().right, title->GetPos().left) << row.first;
        EXPECT_GT(box->GetPos().left - card.left, card.right - box->GetPos().right) << row.first;
      } else {
        EXPECT_EQ(box->GetHorAlign(), ui::HorAlign::kLeft);
        EXPECT_LE(title->GetPos().right, value->GetPos().left) << row.first;
        EXPECT_LT(box->GetPos().left - card.left, card.right - box->GetPos().right) << row.first;
      }
    }
    form->OnCancel();
    loop_->RunUntilIdle();
  }
}

// Each way of answering delivers once, after the form is gone and the
// main window is enabled again: the confirm button and Enter 1; the cancel
// and close buttons, Esc, Alt+F4 and the system close 0.
TEST_F(PreDlcFormTest, ButtonsKeysAndTheSystemCloseAnswerOnce) {
  const struct {
    const char* what;
    std::function<void(PreDlcForm&)> act;
    int answer;
  } kCases[] = {
      {"confirm button", [](PreDlcForm& f) { Click(&f, L"btn_confirm"); }, 1},
      {"Enter", [](PreDlcForm& f) { ui::SendKey(f, ui::kKeyReturn); }, 1},
      {"cancel button", [](PreDlcForm& f) { Click(&f, L"btn_cancel"); }, 0},
      {"close button", [](PreDlcForm& f) { Click(&f, L"btn_close"); }, 0},
      {"Esc", [](PreDlcForm& f) { ui::SendKey(f, ui::kKeyEscape); }, 0},
      {"Alt+F4", [](PreDlcForm& f) { ui::SendKey(f, ui::kKeyF4, ui::kModAlt); }, 0},
      {"system close", [](PreDlcForm& f) { f.OnHostCloseRequest(); }, 0},
  };
  for (const auto& c : kCases) {
    answers_.got.clear();
    PreDlcForm* form = Open();
    ASSERT_NE(form, nullptr) << c.what;
    c.act(*form);
    // A second answer while it closes changes nothing.
    if (OpenForm<PreDlcForm>() == nullptr) form->OnConfirm();
    loop_->RunUntilIdle();
    ASSERT_EQ(answers_.got.size(), 1u) << c.what;
    EXPECT_EQ(answers_.got[0].value, c.answer) << c.what;
    EXPECT_TRUE(answers_.got[0].ownerEnabled) << c.what;
    EXPECT_TRUE(answers_.got[0].formGone) << c.what;
    EXPECT_EQ(OpenFormCount<PreDlcForm>(), 0u) << c.what;
  }
}

}  // namespace
