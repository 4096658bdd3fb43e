// The options box on a real X display, answered by real clicks and keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "testing/support/xvfb_dialog_fixture_for_tests.h"
#include "uikit_ext/ui_settings.h"
#include "windows/msg_box.h"
#include "windows/options_box.h"

namespace {

// Asks for the box through ShowOptionsBox, once per scale in the suite below, and gathers the
// delivered indexes in answers_ across all boxes of one test.
class OptionsBoxOnScreenTest : public XvfbDialogFixture, public ::testing::WithParamInterface<int> {
 protected:
  OptionsBoxOnScreenTest() : XvfbDialogFixture(GetParam()) {}

  OptionsBox* AskAndWait() {
    ShowOptionsBox(context_, L"STRING_SHUT_OPTION_NOTICE", L"shutdown_options",
                   {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, L"STRING_CONFIRM",
                   [this](int index) {
                     answers_.push_back(index);
                     // Sampled inside the callback, since a later look could not tell whether the
                     // owner was enabled before the answer or after it.
                     ownerEnabledAtAnswer_.push_back(owner_->IsWindowEnabled());
                   });
    OptionsBox* box = nullptr;
    // The condition also stores the form it finds. After a timeout box is still null, which is why
    // the tests check it before use.
    EXPECT_TRUE(PumpUntil(5000, [&] { return (box = OnScreen<OptionsBox>()) != nullptr; })) << Describe<OptionsBox>();
    return box;
  }
  // The scale keeps the screenshots of the two runs apart: "vi" becomes "optionsbox_vi_100" and
  // "optionsbox_vi_150".
  std::string Name(const std::string& what) const {
    return "optionsbox_" + what + "_" + std::to_string(GetParam());
  }

  std::vector<int> answers_;
  std::vector<bool> ownerEnabledAtAnswer_;
};

// The first-close question: a click on the second option and Alt+F4
// deliver 1; Esc delivers nothing and gives the owner back.
TEST_P(OptionsBoxOnScreenTest, TheSecondOptionByClickAndAltF4AndEscWithoutAnswer) {
  OptionsBox* box = AskAndWait();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(owner_->IsWindowEnabled());
  Screenshot(Name("first_selected"));
  ClickOn(*box, L"1");
  // Real input arrives only as events are pumped, so the selection has to show before the next key
  // is sent.
  ASSERT_TRUE(PumpUntil(5000, [&] { return box->GetSelected() == 1; }));
  Screenshot(Name("second_selected"));
  PressKey(XK_F4, XK_Alt_L);
  ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == 1; }));
  EXPECT_EQ(answers_, std::vector<int>{1});
  EXPECT_TRUE(ownerEnabledAtAnswer_[0]);

  box = AskAndWait();
  ASSERT_NE(box, nullptr);
  ClickOn(*box, L"1");
  ASSERT_TRUE(PumpUntil(5000, [&] { return box->GetSelected() == 1; }));
  PressKey(XK_Escape);
  ASSERT_TRUE(PumpUntil(5000, [&] { return OnScreen<OptionsBox>() == nullptr && owner_->IsWindowEnabled(); }));
  // An answer that must not come cannot be waited for; the extra pumping gives a late one time to
  // arrive. The count stays 1, from the first box.
  PumpFor(200);
  EXPECT_EQ(answers_.size(), 1u);
  EXPECT_TRUE(PumpUntil(5000, [&] { return owner_->IsWindowFocused(); }));
}

// The boxes in Vietnamese: every glyph drawn, nothing cut off.
TEST_P(OptionsBoxOnScreenTest, VietnameseTextsFitTheBoxes) {
  // The language has to change before the box is asked for, because InitWindow writes the texts
  // into the controls once.
  SetCurrentLanguage(L"vi");
  ReloadSkinAndLanguage(L"", {});
  OptionsBox* box = AskAndWait();
  ASSERT_NE(box, nullptr);
  auto* first = dynamic_cast<ui::Option*>(box->FindControl(L"0"));
  ASSERT_NE(first, nullptr);
  // Only this text is compared; how the glyphs fit is left to the screenshots.
  EXPECT_EQ(first->GetText(), L"Thu nhỏ xuống khay hệ thống");
  Screenshot(Name("vi"));
  // Ends the options box with the preset index 0, without real input, before the message box is
  // asked for.
  box->Confirm();
  ShowMsgBox(context_, os::kNoWindow, L"STRING_NOTICE", L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", L"STRING_CANCEL",
             L"STRING_CONFIRM", nullptr, true);
  ASSERT_TRUE(PumpUntil(5000, [&] { return OnScreen<MsgBox>() != nullptr; }));
  Screenshot("msgbox_vi_" + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scales, OptionsBoxOnScreenTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
