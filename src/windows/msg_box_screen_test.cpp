// The message box on a real X display, answered by real clicks and keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/engine_test_support.h"
#include "testing/support/xvfb_dialog_fixture_for_tests.h"
#include "windows/msg_box.h"

namespace {

class MsgBoxOnScreenTest : public XvfbDialogFixture, public ::testing::WithParamInterface<int> {
 protected:
  MsgBoxOnScreenTest() : XvfbDialogFixture(GetParam()) {}

  // Asks from the engine's thread and waits until the box is on the screen.
  MsgBox* AskAndWait(const std::wstring& contentId, const std::wstring& noId, bool swap) {
    engine_.Run([&] {
      ShowMsgBox(context_, os::kNoWindow, L"STRING_NOTICE", contentId, noId, L"STRING_CONFIRM",
                 [this](int answer) {
                   answers_.push_back(answer);
                   ownerEnabledAtAnswer_.push_back(owner_->IsWindowEnabled());
                 },
                 swap);
    });
    MsgBox* box = nullptr;
    EXPECT_TRUE(PumpUntil(5000, [&] { return (box = OnScreen<MsgBox>()) != nullptr; })) << Describe<MsgBox>();
    return box;
  }
  std::string Name(const std::string& what) const { return "msgbox_" + what + "_" + std::to_string(GetParam()); }

  RegisteredTestThread engine_{kMiscThreadId};
  std::vector<int> answers_;
  std::vector<bool> ownerEnabledAtAnswer_;
};

// The close-while-downloading question: the box is painted over the owner,
// which is disabled; a click on the yes button answers 1 and gives the
// owner back; Esc and Alt+F4 answer 0.
TEST_P(MsgBoxOnScreenTest, AnsweredByRealClicksAndKeys) {
  MsgBox* box = AskAndWait(L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", L"STRING_CANCEL", /*swap=*/true);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(owner_->IsWindowEnabled());
  // The swapped looks on the screen: the no button blue, the yes button grey.
  auto aboveText = [&](const wchar_t* name) {
    ui::Point p = ScreenCentre(*box, name);
    p.y -= ui::ScaleValue(18);
    return p;
  };
  const uint32_t noPixel = ScreenPixel(aboveText(L"btn_no"));
  const uint32_t yesPixel = ScreenPixel(aboveText(L"btn_yes"));
  EXPECT_GT(noPixel & 0xFF, 0xB0u) << std::hex << noPixel;
  EXPECT_LT(yesPixel & 0xFF, 0xB0u) << std::hex << yesPixel;
  Screenshot(Name("close_confirm"));
  // A click on the disabled owner does nothing.
  MoveTo(ui::Point{owner_->GetWindowRect().left + 30, owner_->GetWindowRect().top + 30});
  ClickOn(*box, L"btn_yes");
  ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == 1; }));
  EXPECT_EQ(answers_, std::vector<int>{1});
  EXPECT_TRUE(ownerEnabledAtAnswer_[0]);
  EXPECT_TRUE(PumpUntil(5000, [&] { return owner_->IsWindowFocused(); }));

  box = AskAndWait(L"STRING_ERROR_DLC_CLOSE", L"", /*swap=*/false);
  ASSERT_NE(box, nullptr);
  Screenshot(Name("notice"));
  PressKey(XK_Escape);
  ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == 2; }));
  EXPECT_EQ(answers_[1], 0);

  box = AskAndWait(L"STRING_UPDATE_LAUNCHER", L"STRING_CANCEL", /*swap=*/false);
  ASSERT_NE(box, nullptr);
  PressKey(XK_F4, XK_Alt_L);
  ASSERT_TRUE(PumpUntil(5000, [&] { return answers_.size() == 3; }));
  EXPECT_EQ(answers_[2], 0);
  EXPECT_TRUE(owner_->IsWindowEnabled());
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
}

INSTANTIATE_TEST_SUITE_P(Scales, MsgBoxOnScreenTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
