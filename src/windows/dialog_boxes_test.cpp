#include "windows/dialog_boxes.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/event.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/engine_test_support.h"
#include "windows/msg_box.h"

namespace {

class DialogBoxesTest : public DialogFixture {
 protected:
  // ShowMsgBox from the engine's thread, as the update states ask.
  void AskFromThreadOne(const std::wstring& contentId, bool swap = false) {
    engine_.Run([&] {
      ShowMsgBox(context_, os::kNoWindow, L"STRING_NOTICE", contentId, L"STRING_CANCEL", L"STRING_CONFIRM",
                 answers_.Callback(owner_.get(), L"MsgBox"), swap);
    });
  }
  static ui::Point Centre(const ui::Rect& r) { return ui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  RegisteredTestThread engine_{kMiscThreadId};
  Answers answers_;
};

// A box asked on thread 1 is built on thread 0 over the main window, which
// it disables; its answer comes later on thread 0, after the box is gone
// and the owner is enabled and focused again.
TEST_F(DialogBoxesTest, ABoxAskedOnThreadOneShowsOverTheMainWindowOnThreadZero) {
  AskFromThreadOne(L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
  EXPECT_TRUE(context_.windowFlags.msgBoxOpen.load());  // from the ask on
  EXPECT_EQ(OpenForm<MsgBox>(), nullptr);   // thread 0 has not run yet
  loop_->RunUntilIdle();

  MsgBox* box = OpenForm<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOwner(), owner_.get());
  EXPECT_EQ(box->GetWindowName(), L"MsgBox");
  EXPECT_TRUE(box->IsWindowVisible());
  EXPECT_TRUE(box->IsWindowFocused());
  EXPECT_FALSE(owner_->IsWindowEnabled());
  EXPECT_EQ(Centre(box->GetWindowRect()), Centre(owner_->GetWindowRect()));
  EXPECT_EQ(TextOf(box, L"title"), L"Warning");
  EXPECT_EQ(TextOf(box, L"content"), L"Exiting the Launcher will interrupt your download. Proceed?");
  EXPECT_EQ(TextOf(box, L"btn_no"), L"CANCEL");
  EXPECT_EQ(TextOf(box, L"btn_yes"), L"CONFIRM");
  // The disabled owner takes no clicks and no close command.
  owner_->OnHostCloseRequest();
  loop_->RunUntilIdle();
  EXPECT_TRUE(owner_->IsCreated());

  Click(box, L"btn_yes");
  EXPECT_TRUE(owner_->IsWindowEnabled());
  EXPECT_TRUE(answers_.got.empty());  // a later task
  loop_->RunUntilIdle();
  ASSERT_EQ(answers_.got.size(), 1u);
  EXPECT_EQ(answers_.got[0].value, 1);
  EXPECT_EQ(answers_.got[0].thread, 0);
  EXPECT_TRUE(answers_.got[0].ownerEnabled);
  EXPECT_TRUE(answers_.got[0].formGone);
  EXPECT_TRUE(owner_->IsWindowFocused());
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_TRUE(context_.windowFlags.msgBoxShown.load());
  EXPECT_EQ(RefreshCount(), 1u);
}

// Two boxes at once: the owner stays disabled and the flag set until the
// second has closed too, whichever closes first; the focus goes to the box
// still open, then back to the owner.
TEST_F(DialogBoxesTest, TwoBoxesKeepTheOwnerDisabledUntilBothAreAnswered) {
  AskFromThreadOne(L"STRING_ERROR_DLC_CLOSE");
  AskFromThreadOne(L"STRING_UPDATE_LAUNCHER");
  loop_->RunUntilIdle();
  ASSERT_EQ(OpenFormCount<MsgBox>(), 2u);
  MsgBox* second = OpenForm<MsgBox>();
  MsgBox* first = nullptr;
  for (ui::Window* w : ui::GetWindowList()) {
    if (auto* box = dynamic_cast<MsgBox*>(w); box != nullptr && box != second) first = box;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(owner_->GetModalCount(), 2);
  EXPECT_TRUE(second->IsWindowFocused());

  ui::SendKey(*first, ui::kKeyEscape);  // the older one first
  loop_->RunUntilIdle();
  EXPECT_EQ(answers_.Values(), std::vector<int>{0});
  EXPECT_FALSE(answers_.got[0].ownerEnabled);
  EXPECT_FALSE(owner_->IsWindowEnabled());
  EXPECT_TRUE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_TRUE(second->IsWindowFocused());

  second->OnHostCloseRequest();
  loop_->RunUntilIdle();
  EXPECT_EQ(answers_.Values(), (std::vector<int>{0, 0}));
  EXPECT_TRUE(answers_.got[1].ownerEnabled);
  EXPECT_TRUE(owner_->IsWindowEnabled());
  EXPECT_TRUE(owner_->IsWindowFocused());
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_EQ(RefreshCount(), 2u);
}

// A platform whose message boxes cannot be made.
class RefusingPlatform : public ui::HeadlessPlatform {
 public:
  RefusingPlatform() : HeadlessPlatform(ui::Rect{0, 0, 2400, 1400}) {}
  std::unique_ptr<ui::WindowHost> CreateHost(ui::Window* window, ui::Window* owner) override {
    if (window->GetWindowClassName() == L"MsgBox") return nullptr;
    return HeadlessPlatform::CreateHost(window, owner);
  }
};

// A request that cannot be shown is answered 0 on thread 0, once, and
// leaves no flag set and no window disabled.
TEST_F(DialogBoxesTest, ARequestThatCannotBeShownIsAnsweredZero) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    os::WindowHandle owner;
  };
  os::WindowHandle gone = os::kNoWindow;
  {
    auto closed = ui_test::MakeWindow("<VBox/>", ui::Size{600, 400});
    gone = closed->GetHWND();
  }
  const Case cases[] = {
      {"no main window", [this] { context_.SetMainWindowTarget(os::kNoWindow, nullptr); }, os::kNoWindow},
      {"the owner is gone", [] {}, gone},
      {"the box cannot be made",
       [this] {
         owner_.reset();
         ui::SetHostPlatform(std::make_unique<RefusingPlatform>());
         owner_ = ui_test::MakeWindow("<VBox/>", ui::Size{1340, 750});
         context_.SetMainWindowTarget(owner_->GetHWND(), nullptr);
       },
       os::kNoWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.got.clear();
    c.arrange();
    const os::WindowHandle owner = c.owner;
    engine_.Run([&] {
      ShowMsgBox(context_, owner, L"STRING_ERROR_NOTICE", L"STRING_ERROR_DLC_CLOSE", L"", L"STRING_CONFIRM",
                 answers_.Callback(nullptr, L"MsgBox"), false);
    });
    loop_->RunUntilIdle();
    ASSERT_EQ(answers_.got.size(), 1u);
    EXPECT_EQ(answers_.got[0].value, 0);
    EXPECT_EQ(answers_.got[0].thread, 0);
    EXPECT_EQ(OpenForm<MsgBox>(), nullptr);
    EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
    EXPECT_FALSE(context_.windowFlags.msgBoxShown.load());
    if (owner_) {
      EXPECT_TRUE(owner_->IsWindowEnabled());
      EXPECT_EQ(owner_->GetModalCount(), 0);
    }
  }
}

// A box asked over another window (the settings window's own question) is
// shown over that window, found by its handle, with its detail line.
TEST_F(DialogBoxesTest, ABoxOverANamedOwnerIsShownOverThatWindow) {
  auto settings = ui_test::MakeWindow(R"(<VBox bkcolor="#FFEEEEEE"/>)", ui::Size{844, 540}, owner_.get());
  MsgBoxDetailRequest request;
  request.owner = settings->GetHWND();
  request.context = &context_;
  request.titleId = L"STRING_ERROR_NOTICE";
  request.contentText = L"Update error.";
  request.detailText = L"12\nDownload Failed:timeout";
  request.noButtonId = L"STRING_CANCEL";
  request.yesButtonId = L"STRING_ERROR_RETRY";
  request.callback = answers_.Callback(settings.get(), L"MsgBox");
  engine_.Run([&] { PostMsgBoxDetailRequest(request); });
  loop_->RunUntilIdle();
  MsgBox* box = OpenForm<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOwner(), settings.get());
  EXPECT_FALSE(settings->IsWindowEnabled());
  EXPECT_TRUE(owner_->IsWindowEnabled());
  EXPECT_EQ(TextOf(box, L"content"), L"Update error.");
  EXPECT_EQ(TextOf(box, L"detail"), L"12\nDownload Failed:timeout");
  // Not asked through ShowMsgBox: the flags stay as they were.
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  Click(box, L"btn_no");
  loop_->RunUntilIdle();
  EXPECT_EQ(answers_.Values(), std::vector<int>{0});
  EXPECT_TRUE(answers_.got[0].ownerEnabled);
  EXPECT_FALSE(context_.windowFlags.msgBoxShown.load());
}

}  // namespace
