#include "windows/options_box.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/event.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/engine_test_support.h"

namespace {

class OptionsBoxTest : public DialogFixture {
 protected:
  // The first-close question, asked as the main window asks it.
  OptionsBox* AskShutdownOptions() {
    ShowOptionsBox(context_, L"STRING_SHUT_OPTION_NOTICE", L"shutdown_options",
                   {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, L"STRING_CONFIRM",
                   answers_.Callback(owner_.get(), L"OptionsBox"));
    loop_->RunUntilIdle();
    return OpenForm<OptionsBox>();
  }
  static ui::Option* OptionOf(OptionsBox* box, const wchar_t* name) {
    return dynamic_cast<ui::Option*>(box->FindControl(name));
  }

  Answers answers_;
};

// The options are made in the list with the radio class, in one group,
// named by their index, the first selected; OK has the focus.
TEST_F(OptionsBoxTest, TheOptionsAreRadioButtonsAndTheFirstStartsSelected) {
  OptionsBox* box = AskShutdownOptions();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOwner(), owner_.get());
  EXPECT_EQ(box->GetWindowName(), L"OptionsBox");
  EXPECT_FALSE(owner_->IsWindowEnabled());
  EXPECT_EQ(TextOf(box, L"content"), L"Click the Close button to:");
  auto* list = box->FindControl(L"option_vlist")->AsBox();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2u);
  const wchar_t* texts[] = {L"Minimize to system tray", L"Exit Launcher"};
  for (size_t i = 0; i < 2; ++i) {
    auto* option = dynamic_cast<ui::Option*>(list->GetItemAt(i));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->GetName(), std::to_wstring(i));
    EXPECT_EQ(option->GetGroup(), L"shutdown_options");
    EXPECT_EQ(option->GetText(), texts[i]);
    EXPECT_EQ(option->GetFont(), L"system_16");  // from "btn_radio"
    EXPECT_EQ(option->IsSelected(), i == 0);
  }
  EXPECT_EQ(TextOf(box, L"btn_ok"), L"CONFIRM");
  ASSERT_NE(box->GetFocusControl(), nullptr);
  EXPECT_EQ(box->GetFocusControl()->GetName(), L"btn_ok");
  // Selecting one deselects the other.
  Click(box, L"1");
  EXPECT_TRUE(OptionOf(box, L"1")->IsSelected());
  EXPECT_FALSE(OptionOf(box, L"0")->IsSelected());
  EXPECT_EQ(box->GetSelected(), 1);
}

// OK and the system close deliver the option selected, once; Esc delivers
// nothing; the owner is enabled again either way.
TEST_F(OptionsBoxTest, OkAndTheSystemCloseDeliverTheSelectionAndEscNothing) {
  struct Case {
    const char* what;
    bool selectSecond;
    std::function<void(OptionsBox&)> act;
    std::vector<int> answers;
  };
  const Case cases[] = {
      {"OK untouched", false, [](OptionsBox& b) { Click(&b, L"btn_ok"); }, {0}},
      {"second, then OK", true, [](OptionsBox& b) { Click(&b, L"btn_ok"); }, {1}},
      {"second, then Alt+F4", true, [](OptionsBox& b) { ui::SendKey(b, ui::kKeyF4, ui::kModAlt); }, {1}},
      {"second, then the system close", true, [](OptionsBox& b) { b.OnHostCloseRequest(); }, {1}},
      {"system close untouched", false, [](OptionsBox& b) { b.OnHostCloseRequest(); }, {0}},
      {"second, then Esc", true, [](OptionsBox& b) { ui::SendKey(b, ui::kKeyEscape); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.got.clear();
    OptionsBox* box = AskShutdownOptions();
    ASSERT_NE(box, nullptr);
    if (c.selectSecond) Click(box, L"1");
    c.act(*box);
    // Racing the destruction: nothing more is delivered.
    Click(box, L"0");
    Click(box, L"btn_ok");
    box->OnHostCloseRequest();
    box->Confirm();
    EXPECT_TRUE(owner_->IsWindowEnabled());
    loop_->RunUntilIdle();
    EXPECT_EQ(answers_.Values(), c.answers);
    for (const Answers::One& one : answers_.got) {
      EXPECT_EQ(one.thread, 0);
      EXPECT_TRUE(one.ownerEnabled);
      EXPECT_TRUE(one.formGone);
    }
    EXPECT_EQ(OpenForm<OptionsBox>(), nullptr);
    EXPECT_TRUE(owner_->IsWindowEnabled());
  }
  // The options box leaves the message-box flags alone.
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_FALSE(context_.windowFlags.msgBoxShown.load());
}

// Asked from thread 1 it still opens on thread 0 over the main window; with
// no main window it is answered with the first option.
TEST_F(OptionsBoxTest, AskedFromThreadOneOrWithoutAMainWindow) {
  RegisteredTestThread engine(kMiscThreadId);
  engine.Run([&] {
    ShowOptionsBox(context_, L"STRING_SHUT_OPTION_NOTICE", L"shutdown_options",
                   {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, L"STRING_CONFIRM",
                   answers_.Callback(owner_.get(), L"OptionsBox"));
  });
  loop_->RunUntilIdle();
  OptionsBox* box = OpenForm<OptionsBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOwner(), owner_.get());
  Click(box, L"btn_ok");
  loop_->RunUntilIdle();
  EXPECT_EQ(answers_.Values(), std::vector<int>{0});

  answers_.got.clear();
  context_.SetMainWindowTarget(os::kNoWindow, nullptr);
  EXPECT_EQ(AskShutdownOptions(), nullptr);
  EXPECT_EQ(answers_.Values(), std::vector<int>{0});
}

}  // namespace
