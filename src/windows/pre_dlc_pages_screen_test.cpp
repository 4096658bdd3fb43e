// The pre-download pages in the main window on a real X display, used with
// real input: the offer's click and its confirmation, the progress page
// with its hover popup, pause and continue, Alt+F4 on the popup followed by
// more progress messages, and the finished page; at 100 % and 150 %.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/ui/window_list.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "testing/support/xvfb_dialog_fixture_for_tests.h"
#include "windows/pre_dlc_form.h"
#include "windows/pre_dlc_popup_form.h"
#include "windows/pre_download_rules.h"
#include "windows/tab_pre_dlc_download.h"

namespace {

// A pre-download state that is in its file step.
class DownloadingState : public FakeState {
 public:
  using FakeState::FakeState;
  bool IsDownloadingFiles() const override { return true; }
};

class PreDlcPagesOnScreenTest : public XvfbDialogFixture, public ::testing::WithParamInterface<int> {
 protected:
  PreDlcPagesOnScreenTest() : XvfbDialogFixture(GetParam()), inside_(scratch_.path()) {
    hooks_.hooks().makePreDownloadState = [this] {
      return std::make_unique<DownloadingState>("predownload", kPreDownloadStateId, kGameUpdateMode, &log_);
    };
    hooks_.hooks().downloadManagerTogglePause = [this] { log_.Add("toggle pause"); };
    GetFreeSpaceHooks().measure = [](const std::wstring&, uint64_t* available) {
      *available = uint64_t{87} << 30;
      return true;
    };
    DownloadManager::Instance().paused = false;
  }
  ~PreDlcPagesOnScreenTest() override {
    if (form_ != nullptr && record_->destroyed == 0) {
      form_->CloseWithResult(0);
      PumpUntil(2000, [this] { return record_->destroyed > 0; });
    }
    engine_.Run([this] {
      context_.StopPreDownload(true);
      context_.DeleteRetiredStates();
    });
    GetFreeSpaceHooks() = savedSpace_;
    DownloadManager::Instance().paused = false;
  }

  void ShowForm() {
    form_ = new TestMainForm(context_, record_);
    ASSERT_TRUE(form_->Create(nullptr, L"Launcher"));
    form_->CenterWindow();
    form_->ShowWindow(true, true);
    ASSERT_TRUE(PumpUntil(5000, [this] { return form_->IsWindowVisible() && form_->IsWindowFocused(); }));
  }
  ui::Control* PageControl(int page, const wchar_t* name) {
    auto* tab = dynamic_cast<ui::TabBox*>(form_->FindControl(L"tab_predlc"));
    return tab != nullptr ? tab->GetItemAt(static_cast<size_t>(page))->FindControl(name) : nullptr;
  }
  // A control's centre on the screen.
  ui::Point CentreOf(ui::Control* control) {
    form_->ArrangeIfNeeded();
    const ui::Rect rc = control->GetPos();
    const ui::Rect win = form_->GetWindowRect();
    return ui::Point{win.left + (rc.left + rc.right) / 2, win.top + (rc.top + rc.bottom) / 2};
  }
  void Click(ui::Control* control) {
    MoveTo(CentreOf(control));
    PumpFor(60);
    XTestFakeButtonEvent(x_->get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x_->get(), 1, False, CurrentTime);
    XFlush(x_->get());
  }
  MainComponents::TabPreDlcDownload* DownloadPage() {
    return dynamic_cast<MainComponents::TabPreDlcDownload*>(
        dynamic_cast<ui::TabBox*>(form_->FindControl(L"tab_predlc"))->GetItemAt(kPreDlcDownloadPage));
  }
  // The open popup's windows.
  size_t PopupWindows() {
    size_t n = 0;
    for (ui::Window* w : ui::GetWindowList()) n += w->GetWindowClassName() == L"PreDlcPopupForm" && !w->IsClosing();
    return n;
  }
  Events Engine() {
    engine_.Run([] {});
    return log_.All();
  }
  std::string Name(const std::string& what) const {
    return "predlc_page_" + what + "_" + std::to_string(GetParam());
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedEngineHooks hooks_;
  const FreeSpaceHooks savedSpace_ = GetFreeSpaceHooks();
  EventLog log_;
  RegisteredTestThread engine_{kMiscThreadId};
  std::shared_ptr<MainFormRecord> record_ = std::make_shared<MainFormRecord>();
  TestMainForm* form_ = nullptr;
};

TEST_P(PreDlcPagesOnScreenTest, OfferDownloadPopupPauseAndFinish) {
  ShowForm();
  context_.preDownload.preDownloadSize = 2293510;

  // The offer; its click asks first, and Enter confirms.
  form_->SendMessage(kMsgPreDownloadPage, kPreDlcBeforePage, 0);
  Screenshot(Name("offer"), *form_);
  Click(PageControl(kPreDlcBeforePage, L"btn_download_ctrl"));
  PreDlcForm* confirm = nullptr;
  ASSERT_TRUE(PumpUntil(5000, [&] { return (confirm = OnScreen<PreDlcForm>()) != nullptr; }))
      << Describe<PreDlcForm>();
  EXPECT_FALSE(form_->IsWindowEnabled());
  Screenshot(Name("confirm"), *form_);
  PressKey(XK_Return);
  ASSERT_TRUE(PumpUntil(5000, [&] { return log_.All().size() == 1; }));
  EXPECT_EQ(Engine(), (Events{"predownload enter none"}));
  EXPECT_TRUE(context_.preDownload.resumePreDownload.load());
  EXPECT_TRUE(form_->IsWindowEnabled());
  EXPECT_FALSE(PageControl(kPreDlcBeforePage, L"btn_download_ctrl")->IsEnabled());

  // The pre-download checks, then downloads; the main window passes its
  // figures on.
  form_->SendMessage(kMsgPreDownloadPage, kPreDlcDownloadPage, 0);
  form_->SendMessage(kMsgPreDownloadPage, kPreDlcDownloadPage, 1);
  form_->SendMessage(kMsgDownloadProgress, 2293510, 917504);
  form_->SendMessage(kMsgDownloadSpeed, 14, 98304);
  form_->SendMessage(kMsgPeriodicRefresh, 0, 0);
  MainComponents::TabPreDlcDownload* page = DownloadPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(dynamic_cast<ui::Label*>(page->FindControl(L"text_info"))->GetText(), L"40%");

  // The mouse over the hint box: the popup above the page, with the
  // figures; the mouse gone: the popup gone.
  MoveTo(CentreOf(page->FindControl(L"box_hint")));
  ASSERT_TRUE(PumpUntil(5000, [&] { return OnScreen<PreDlcPopupForm>() != nullptr; }));
  PreDlcPopupForm* popup = page->Popup();
  ASSERT_NE(popup, nullptr);
  const ui::Rect tab = form_->FindControl(L"tab_predlc")->GetPos();
  EXPECT_EQ(popup->GetWindowRect().bottom, form_->GetWindowRect().top + tab.top - PreDlcPopupGap(GetParam()));
  Screenshot(Name("popup"), *form_);
  form_->SendMessage(kMsgDownloadSpeed, 11, 131072);
  EXPECT_EQ(dynamic_cast<ui::Label*>(popup->FindControl(L"text_dlc_speed"))->GetText(), L"128.00KB/S");

  // Pause from the page: the transfers are asked to pause; their notice
  // turns the page to "Paused" and ends the popup's speed.
  Click(page->FindControl(L"btn_download_ctrl"));
  ASSERT_TRUE(PumpUntil(5000, [&] { return log_.All().size() == 2; }));
  EXPECT_EQ(Engine().back(), "toggle pause");
  EXPECT_EQ(PopupWindows(), 0u);  // the mouse left the hint box for the button
  DownloadManager::Instance().paused = true;
  form_->SendMessage(kMsgDownloadPaused, 0, 1);
  EXPECT_EQ(dynamic_cast<ui::Label*>(page->FindControl(L"text_title"))->GetText(), L"Paused");
  Screenshot(Name("paused"), *form_);
  Click(page->FindControl(L"btn_download_ctrl"));
  ASSERT_TRUE(PumpUntil(5000, [&] { return log_.All().size() == 3; }));
  DownloadManager::Instance().paused = false;
  form_->SendMessage(kMsgDownloadPaused, 0, 0);
  EXPECT_EQ(dynamic_cast<ui::Label*>(page->FindControl(L"text_title"))->GetText(), L"Downloading");

  // Alt+F4 on the popup closes it behind the page's back; the messages that
  // follow never reach it, and the next hover opens a new one.
  MoveTo(CentreOf(page->FindControl(L"box_hint")));
  ASSERT_TRUE(PumpUntil(5000, [&] { return OnScreen<PreDlcPopupForm>() != nullptr; }));
  PressKey(XK_F4, XK_Alt_L);
  ASSERT_TRUE(PumpUntil(5000, [&] { return PopupWindows() == 0; }));
  PumpFor(100);
  EXPECT_EQ(page->Popup(), nullptr);
  EXPECT_TRUE(PumpUntil(5000, [&] { return form_->IsWindowFocused(); }));
  for (int64_t done = 1 << 20; done <= 2293510; done += 1 << 18) {
    form_->SendMessage(kMsgDownloadProgress, 2293510, done);
    form_->SendMessage(kMsgDownloadSpeed, 3, 262144);
    form_->SendMessage(kMsgPeriodicRefresh, 0, 0);
    PumpFor(10);
  }
  MoveTo(ui::Point{form_->GetWindowRect().left + 40, form_->GetWindowRect().top + 40});
  PumpFor(50);
  MoveTo(CentreOf(page->FindControl(L"box_hint")));
  ASSERT_TRUE(PumpUntil(5000, [&] { return page->Popup() != nullptr; }));
  EXPECT_EQ(dynamic_cast<ui::Label*>(page->Popup()->FindControl(L"text_dlc_speed"))->GetText(), L"256.00KB/S");

  // Finished: the next periodic refresh closes the popup of the page no
  // longer shown.
  form_->SendMessage(kMsgPreDownloadPage, kPreDlcFinishPage, 0);
  form_->SendMessage(kMsgPeriodicRefresh, 0, 0);
  ASSERT_TRUE(PumpUntil(5000, [&] { return PopupWindows() == 0; }));
  MoveTo(ui::Point{form_->GetWindowRect().left + 40, form_->GetWindowRect().top + 40});
  Screenshot(Name("finished"), *form_);
  EXPECT_EQ(record_->destroyed, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, PreDlcPagesOnScreenTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
