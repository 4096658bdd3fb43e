// The pre-download pages without a display: built from their skins into a
// tab box of a launcher-class window, driven by clicks, hovers, keys and the
// calls the main window makes, with the engine's thread recording what
// reaches it.
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/report_hooks.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/progress.h"
#include "platform/ui/window_list.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "util/file_util.h"
#include "windows/dialog_boxes.h"
#include "windows/msg_box.h"
#include "windows/pre_dlc_form.h"
#include "windows/pre_dlc_popup_form.h"
#include "windows/pre_download_rules.h"
#include "windows/tab_pre_dlc_before.h"
#include "windows/tab_pre_dlc_download.h"
#include "windows/tab_pre_dlc_finish.h"

namespace {

namespace fs = std::filesystem;
using MainComponents::TabPreDlc;
using MainComponents::TabPreDlcBefore;
using MainComponents::TabPreDlcDownload;
using MainComponents::TabPreDlcFinish;

// A pre-download state that is in its file step.
class DownloadingState : public FakeState {
 public:
  using FakeState::FakeState;
  bool IsDownloadingFiles() const override { return true; }
};

// The shipped main window of a context of the test's, with the windows'
// dialogs, the engine's thread recording what reaches it, and the reports
// recorded.
class PreDlcPagesTest : public MainFormFixture {
 protected:
  explicit PreDlcPagesTest(int dpi = 96) {
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>(ui::Rect{0, 0, 2400, 1400}, dpi));
  }

  void SetUp() override {
    MainFormFixture::SetUp();
    InstallDialogHooks();
    GetReportHooks().reportLauncherStep = [this](std::string printInfo, std::string, std::string, std::string,
                                                 std::string step, bool sendNow) {
      reports_.push_back(printInfo + "|" + step + "|" + (sendNow ? "now" : "queued"));
    };
    hooks_.hooks().makePreDownloadState = [this] {
      return std::make_unique<DownloadingState>("predownload", kPreDownloadStateId, kGameUpdateMode, &log_);
    };
    hooks_.hooks().downloadManagerTogglePause = [this] { log_.Add("toggle pause"); };
    DownloadManager::Instance().paused = false;
    launcher_ = MakeForm();
    launcher_->ArrangeIfNeeded();
    tab_ = dynamic_cast<ui::TabBox*>(launcher_->FindControl(L"tab_predlc"));
    ASSERT_NE(tab_, nullptr);
    ASSERT_EQ(tab_->GetCount(), 4u);
  }
  void TearDown() override {
    for (ui::Window* w : ui::GetWindowList()) {
      if (w != launcher_) w->CloseWithResult(0);
    }
    loop_->RunUntilIdle();
    MainFormFixture::TearDown();
    engine_.Run([this] {
      context_.StopPreDownload(true);
      context_.SetState(nullptr);
      context_.DeleteRetiredStates();
    });
    GetReportHooks() = savedReportHooks_;
    DownloadManager::Instance().paused = false;
  }

  TabPreDlcBefore* Before() { return static_cast<TabPreDlcBefore*>(Show(kPreDlcBeforePage)); }
  TabPreDlcDownload* Download() { return static_cast<TabPreDlcDownload*>(Show(kPreDlcDownloadPage)); }
  // The page the engine asks for with kMsgPreDownloadPage.
  TabPreDlc* Show(int page, int value = 0) {
    launcher_->SendMessage(kMsgPreDownloadPage, page, value);
    launcher_->ArrangeIfNeeded();
    EXPECT_EQ(tab_->GetCurSel(), page);
    return static_cast<TabPreDlc*>(tab_->GetItemAt(static_cast<size_t>(page)));
  }

  void SetBusy(StateId id) {
    engine_.Run([this, id] {
      context_.SetState(std::make_unique<FakeState>("current", id, kGameUpdateMode, &log_));
      context_.DeleteRetiredStates();
    });
  }
  // A pre-download of the wanted version left unfinished on disk.
  void LeaveUnfinished() {
    context_.preDownload.SetWantedPreDownloadVersion("10077_0_3");
    fs::create_directories("update/predownload/10077_0_3");
    ASSERT_TRUE(WriteWholeFile("update/predownload/10077_0_3/tmp_predownload_version_map.txt", "{}"));
  }
  // What thread 1 was asked, once everything posted to it has run.
  Events EngineLog() {
    engine_.Run([] {});
    return log_.Starting(std::string());
  }

  ui::Button* ButtonOf(TabPreDlc* page) { return dynamic_cast<ui::Button*>(page->FindControl(L"btn_download_ctrl")); }
  // The look the button wears: "download", "continue" or "pause".
  std::string LookOf(TabPreDlc* page) {
    const std::wstring image = ButtonOf(page)->GetStateImage(ui::ControlState::kNormal);
    for (const char* look : {"download", "continue", "pause"}) {
      if (image.find(L"img_btn_predlc_" + std::wstring(look, look + std::strlen(look))) != std::wstring::npos) {
        return look;
      }
    }
    return "none";
  }
  static std::wstring TextOf(ui::Control* page, const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(page->FindControl(name));
    return label != nullptr ? label->GetText() : L"<missing>";
  }
  template <typename Form>
  Form* OpenForm() {
    for (ui::Window* w : ui::GetWindowList()) {
      if (auto* form = dynamic_cast<Form*>(w); form != nullptr && !form->IsClosing()) return form;
    }
    return nullptr;
  }
  void Click(ui::Window& window, ui::Control* control) {
    window.ArrangeIfNeeded();
    ui::SendClick(window, ui_test::CenterOf(control));
  }
  void Hover(ui::Control* control) {
    launcher_->ArrangeIfNeeded();
    ui::SendMouseMove(*launcher_, ui_test::CenterOf(control));
  }

  const ReportHooks savedReportHooks_ = GetReportHooks();
  std::vector<std::string> reports_;
  RegisteredTestThread engine_{kMiscThreadId};
  TestMainForm* launcher_ = nullptr;
  ui::TabBox* tab_ = nullptr;
};

// The offer's click: busy gives the occupied box and starts nothing; an
// unfinished pre-download continues at once, without the confirmation and
// without a report; otherwise the confirmation, whose confirm starts the
// pre-download and queues the "pre_install" report and whose cancel does
// nothing.
TEST_F(PreDlcPagesTest, TheOffersClickTable) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool viaHint;
    int formAnswer;  // -1: no form expected
    bool occupiedBox;
    bool started;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"busy", [this] { SetBusy(kDownloadFilesStateId); }, false, -1, true, false, {}},
      {"busy preparing", [this] { SetBusy(kPrepareStateId); }, true, -1, true, false, {}},
      {"unfinished", [this] { LeaveUnfinished(); }, false, -1, false, true, {}},
      {"confirmed", [] {}, false, 1, false, true, {"|pre_install|queued"}},
      {"confirmed from the hint", [] {}, true, 1, false, true, {"|pre_install|queued"}},
      {"cancelled", [] {}, false, 0, false, false, {}},
      {"enter-game state is not busy", [this] { SetBusy(kEnterGameStateId); }, false, 1, false,
       true, {"|pre_install|queued"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    TabPreDlcBefore* page = Before();
    EXPECT_TRUE(ButtonOf(page)->IsEnabled());
    Click(*launcher_, page->FindControl(c.viaHint ? L"box_hint" : L"btn_download_ctrl"));
    loop_->RunUntilIdle();
    PreDlcForm* form = OpenForm<PreDlcForm>();
    EXPECT_EQ(form != nullptr, c.formAnswer >= 0);
    if (form != nullptr) {
      EXPECT_FALSE(launcher_->IsWindowEnabled());
      if (c.formAnswer == 1) {
        form->OnConfirm();
      } else {
        form->OnCancel();
      }
      loop_->RunUntilIdle();
    }
    MsgBox* box = OpenForm<MsgBox>();
    EXPECT_EQ(box != nullptr, c.occupiedBox);
    if (box != nullptr) {
      EXPECT_EQ(TextOf(box->GetRoot(), L"content"), L"Pre-downloading will start once other downloads are complete.");
      box->OnYes();
      loop_->RunUntilIdle();
    }
    engine_.Run([] {});
    EXPECT_EQ(log_.Starting("predownload"), c.started ? Events{"predownload enter none"} : Events{});
    EXPECT_EQ(context_.preDownload.resumePreDownload.load(), c.started);
    EXPECT_EQ(ButtonOf(page)->IsEnabled(), !c.started);
    EXPECT_EQ(reports_, c.reports);
    EXPECT_TRUE(launcher_->IsWindowEnabled());
    // The next case starts afresh.
    engine_.Run([this] {
      context_.StopPreDownload(true);
      context_.SetState(nullptr);
      context_.DeleteRetiredStates();
    });
    log_.Clear();
    reports_.clear();
    context_.preDownload.resumePreDownload = false;
    fs::remove_all("update");
  }
}

// The offer's button turns into "Continue" for an unfinished pre-download
// and keeps its size either way.
TEST_F(PreDlcPagesTest, TheOfferShowsContinueForAnUnfinishedPreDownload) {
  TabPreDlcBefore* page = Before();
  const int width = ButtonOf(page)->GetFixedWidth();
  const int height = ButtonOf(page)->GetFixedHeight();
  EXPECT_EQ(LookOf(page), "download");
  EXPECT_EQ(TextOf(page, L"text_info"), L"Download");
  EXPECT_EQ(TextOf(page, L"text_title"), L"Pre-Download");
  LeaveUnfinished();
  page->Refresh(0);
  EXPECT_EQ(LookOf(page), "continue");
  EXPECT_EQ(TextOf(page, L"text_info"), L"Continue");
  // A kept version that names no folder is never unfinished.
  context_.preDownload.SetWantedPreDownloadVersion("../10077_0_3");
  page->Refresh(0);
  EXPECT_EQ(LookOf(page), "download");
  EXPECT_EQ(ButtonOf(page)->GetFixedWidth(), width);
  EXPECT_EQ(ButtonOf(page)->GetFixedHeight(), height);
}

// Refresh(n) of the progress page: n sets the status (kept by a pause),
// -1 interrupts it for good and resets the speed texts, -11 only renews the
// percent; the look follows the status, a busy update and the downloads'
// pause.
TEST_F(PreDlcPagesTest, TheProgressPagesRefreshCodes) {
  struct Case {
    int before;  // the status before
    int value;
    bool busy;
    bool paused;
    int status;
    const wchar_t* title;
    const char* look;
    bool enabled;
  };
  const Case cases[] = {
      {0, 0, false, false, 0, L"Check Resources", "pause", true},
      {0, 1, false, false, 1, L"Downloading", "pause", true},
      {1, -1, false, false, -1, L"Paused", "continue", true},
      {1, -11, false, false, 1, L"Downloading", "pause", false},
      {0, -11, false, false, 0, L"Check Resources", "pause", false},
      {-1, -11, false, false, -1, L"Paused", "continue", false},
      {0, 1, true, false, 1, L"Paused", "continue", true},
      {0, 1, false, true, 1, L"Paused", "continue", true},
      {0, 0, true, true, 0, L"Paused", "continue", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << c.before << " value " << c.value << " busy " << c.busy
                                    << " paused " << c.paused);
    TabPreDlcDownload* page = Download();
    page->Refresh(c.before);
    ButtonOf(page)->SetEnabled(false);
    page->speedText = L"1.00M/S";
    page->timeText = L"00:00:10";
    if (c.busy) SetBusy(kCheckVersionStateId);
    DownloadManager::Instance().paused = c.paused;
    page->Refresh(c.value);
    EXPECT_EQ(page->status, c.status);
    if (c.value != -11) {
      EXPECT_EQ(page->savedStatus, c.status);
    }
    EXPECT_EQ(TextOf(page, L"text_title"), c.title);
    EXPECT_EQ(LookOf(page), c.look);
    EXPECT_EQ(ButtonOf(page)->IsEnabled(), c.enabled);
    EXPECT_EQ(page->speedText, c.value == -1 ? L"0KB/S" : L"1.00M/S");
    EXPECT_EQ(page->timeText, c.value == -1 ? L"--:--:--" : L"00:00:10");
    DownloadManager::Instance().paused = false;
    engine_.Run([this] {
      context_.SetState(nullptr);
      context_.DeleteRetiredStates();
    });
  }
}

// kMsgDownloadProgress: the size text of done and total, the percent (its sign
// first in Turkish) and the bar; a total below done keeps the numbers and
// changes no text; a reload (-11) writes the percent again.
TEST_F(PreDlcPagesTest, ProgressTextsFollowTheFigures) {
  TabPreDlcDownload* page = Download();
  EXPECT_EQ(page->sizeText, L"(--/--)");
  EXPECT_EQ(TextOf(page, L"text_info"), L"");
  page->SetProgress(3 << 20, 512);
  EXPECT_EQ(page->sizeText, L"( 0.50KB/ 3.00M)");
  EXPECT_EQ(TextOf(page, L"text_info"), L"0%");
  auto* bar = dynamic_cast<ui::Progress*>(page->FindControl(L"progress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->GetValue(), PreDownloadProgressValue(3 << 20, 512));

  page->SetProgress(100, 45);
  EXPECT_EQ(TextOf(page, L"text_info"), L"45%");
  EXPECT_EQ(page->sizeText, L"( 0.04KB/ 0.10KB)");
  page->SetProgress(100, 145);  // below done: the numbers only
  EXPECT_EQ(page->total, 100);
  EXPECT_EQ(page->done, 145);
  EXPECT_EQ(TextOf(page, L"text_info"), L"45%");
  EXPECT_EQ(page->sizeText, L"( 0.04KB/ 0.10KB)");
  EXPECT_DOUBLE_EQ(bar->GetValue(), 45.0);

  LauncherSettings settings = context_.GetSettings();
  settings.languageType = kTurkishLanguage;
  context_.SetSettings(settings);
  page->SetProgress(100, 45);
  EXPECT_EQ(TextOf(page, L"text_info"), L"%45");
  settings.languageType = 0;
  context_.SetSettings(settings);
  page->Refresh(-11);
  EXPECT_EQ(TextOf(page, L"text_info"), L"45%");

  page->SetProgress(0, 0);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 100.0);
  EXPECT_EQ(TextOf(page, L"text_info"), L"45%");  // no total: the percent stays
}

// Pause and continue from the page: in the file step the click toggles the
// transfers, and kMsgDownloadPaused turns the page to "Paused" (the animation
// stops) and back to its status; outside the file step the click starts the
// pre-download again; while busy it only shows the occupied box.
TEST_F(PreDlcPagesTest, PauseAndContinueFromThePage) {
  context_.StartPreDownload();
  EXPECT_EQ(EngineLog(), (Events{"predownload enter none"}));
  log_.Clear();
  TabPreDlcDownload* page = static_cast<TabPreDlcDownload*>(Show(kPreDlcDownloadPage, 1));
  page->timeText = L"00:00:10";
  Click(*launcher_, ButtonOf(page));
  EXPECT_FALSE(ButtonOf(page)->IsEnabled());
  EXPECT_EQ(EngineLog(), (Events{"toggle pause"}));
  DownloadManager::Instance().paused = true;
  page->OnPauseChanged(1);
  EXPECT_TRUE(ButtonOf(page)->IsEnabled());
  EXPECT_TRUE(context_.preDownload.preDownloadPaused.load());
  EXPECT_EQ(page->status, -1);
  EXPECT_EQ(page->savedStatus, 1);
  EXPECT_EQ(TextOf(page, L"text_title"), L"Paused");
  EXPECT_EQ(LookOf(page), "continue");
  EXPECT_EQ(page->timeText, L"--:--:--");
  page->Animate();
  EXPECT_EQ(TextOf(page, L"text_title"), L"Paused");

  DownloadManager::Instance().paused = false;
  page->OnPauseChanged(0);
  EXPECT_FALSE(context_.preDownload.preDownloadPaused.load());
  EXPECT_EQ(page->status, 1);
  EXPECT_EQ(TextOf(page, L"text_title"), L"Downloading");
  EXPECT_EQ(LookOf(page), "pause");
  const std::wstring dotted[] = {L"Downloading.", L"Downloading..", L"Downloading...", L"Downloading"};
  for (const std::wstring& title : dotted) {
    page->Animate();
    EXPECT_EQ(TextOf(page, L"text_title"), title);
  }

  // Interrupted by a game update: continuing starts the pre-download anew.
  engine_.Run([this] {
    context_.StopPreDownload(true);
    context_.DeleteRetiredStates();
  });
  log_.Clear();
  page->Refresh(-1);
  context_.preDownload.preDownloadPaused = true;
  Click(*launcher_, ButtonOf(page));
  EXPECT_EQ(EngineLog(), (Events{"predownload enter none"}));
  EXPECT_FALSE(context_.preDownload.preDownloadPaused.load());
  EXPECT_TRUE(context_.preDownload.resumePreDownload.load());

  log_.Clear();
  SetBusy(kApplyUpdateStateId);
  log_.Clear();
  page->Refresh(1);
  Click(*launcher_, ButtonOf(page));
  loop_->RunUntilIdle();
  EXPECT_NE(OpenForm<MsgBox>(), nullptr);
  EXPECT_TRUE(ButtonOf(page)->IsEnabled());
  EXPECT_EQ(EngineLog(), Events{});
  page->Animate();  // busy: no dots
  EXPECT_EQ(TextOf(page, L"text_title"), L"Paused");
}

// The popup lives while the mouse is over the hint box and shows the
// page's latest texts; one that the kit closed on its own (Alt+F4) is
// never touched again, and the next hover opens a new one.
TEST_F(PreDlcPagesTest, ThePopupFollowsTheHoverAndSurvivesAnAltF4) {
  // A pre-download in its file step: the main window hands its figures to
  // the page.
  context_.StartPreDownload();
  engine_.Run([] {});
  TabPreDlcDownload* page = static_cast<TabPreDlcDownload*>(Show(kPreDlcDownloadPage, 1));
  launcher_->SendMessage(kMsgDownloadProgress, 3 << 20, 512);
  launcher_->SendMessage(kMsgDownloadSpeed, 65, 1572864);
  ui::Control* hint = page->FindControl(L"box_hint");
  Hover(hint);
  PreDlcPopupForm* popup = page->Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(TextOf(popup->GetRoot(), L"text_dlc_size"), L"( 0.50KB/ 3.00M)");
  EXPECT_EQ(TextOf(popup->GetRoot(), L"text_dlc_time"), L"00:01:05");
  EXPECT_EQ(TextOf(popup->GetRoot(), L"text_dlc_speed"), L" 1.50M/S");
  EXPECT_TRUE(popup->IsWindowFocused());
  launcher_->SendMessage(kMsgDownloadProgress, 3 << 20, 1 << 20);
  launcher_->SendMessage(kMsgDownloadSpeed, 9, 2097152);
  EXPECT_EQ(TextOf(popup->GetRoot(), L"text_dlc_size"), L"( 1.00M/ 3.00M)");
  EXPECT_EQ(TextOf(popup->GetRoot(), L"text_dlc_time"), L"00:00:09");
  EXPECT_EQ(TextOf(popup->GetRoot(), L"text_dlc_speed"), L" 2.00M/S");
  // Moving within the hint box keeps the one popup.
  ui::SendMouseMove(*launcher_, ui::Point{hint->GetPos().left + 3, hint->GetPos().top + 3});
  EXPECT_EQ(page->Popup(), popup);
  // Leaving closes it and the launcher has the focus again.
  ui::SendMouseMove(*launcher_, ui::Point{5, 5});
  EXPECT_EQ(page->Popup(), nullptr);
  EXPECT_TRUE(launcher_->IsWindowFocused());
  loop_->RunUntilIdle();

  Hover(hint);
  popup = page->Popup();
  ASSERT_NE(popup, nullptr);
  ui::SendKey(*popup, ui::kKeyF4, ui::kModAlt);
  EXPECT_EQ(page->Popup(), nullptr);
  loop_->RunUntilIdle();  // the kit has destroyed it now
  EXPECT_EQ(OpenForm<PreDlcPopupForm>(), nullptr);
  // What the main window and the page do next reaches no popup.
  launcher_->SendMessage(kMsgDownloadProgress, 3 << 20, 2 << 20);
  launcher_->SendMessage(kMsgDownloadSpeed, 4, 2097152);
  launcher_->SendMessage(kMsgDownloadPaused, 0, 1);
  launcher_->SendMessage(kMsgPeriodicRefresh, 0, 0);
  page->ClosePopup();
  ui::SendMouseMove(*launcher_, ui::Point{5, 5});
  Hover(hint);
  ASSERT_NE(page->Popup(), nullptr);
  EXPECT_EQ(TextOf(page->Popup()->GetRoot(), L"text_dlc_size"), L"( 2.00M/ 3.00M)");
  EXPECT_EQ(TextOf(page->Popup()->GetRoot(), L"text_dlc_time"), L"--:--:--");
  // Another page shown: the next periodic refresh closes it.
  Show(kPreDlcBeforePage);
  ASSERT_NE(page->Popup(), nullptr);
  launcher_->SendMessage(kMsgPeriodicRefresh, 0, 0);
  EXPECT_EQ(page->Popup(), nullptr);
  loop_->RunUntilIdle();
  Show(kPreDlcDownloadPage, 1);
  Hover(hint);
  ASSERT_NE(page->Popup(), nullptr);
  // Releasing the controls closes it.
  page->ReleaseControls();
  EXPECT_EQ(page->Popup(), nullptr);
  EXPECT_EQ(page->status, 0);
  loop_->RunUntilIdle();
  EXPECT_EQ(OpenForm<PreDlcPopupForm>(), nullptr);
}

TEST_F(PreDlcPagesTest, TheFinishedPageSaysCompleted) {
  TabPreDlc* page = Show(kPreDlcFinishPage);
  EXPECT_EQ(TextOf(page, L"text_info"), L"Completed");
  EXPECT_EQ(page->FindControl(L"btn_download_ctrl"), nullptr);
}

class PreDlcPagesAtScaleTest : public PreDlcPagesTest, public ::testing::WithParamInterface<int> {
 protected:
  PreDlcPagesAtScaleTest() : PreDlcPagesTest(GetParam()) {}
};

// Changing looks again and again, the buttons keep the size the skin gave
// them at this scale.
TEST_P(PreDlcPagesAtScaleTest, ButtonsKeepTheirSizeAcrossLooks) {
  TabPreDlcDownload* page = static_cast<TabPreDlcDownload*>(Show(kPreDlcDownloadPage, 1));
  const int size = ui::ScaleValue(40);
  for (int i = 0; i < 3; ++i) {
    DownloadManager::Instance().paused = true;
    page->OnPauseChanged(1);
    EXPECT_EQ(LookOf(page), "continue");
    DownloadManager::Instance().paused = false;
    page->OnPauseChanged(0);
    page->Refresh(-1);
    page->Refresh(1);
    launcher_->ArrangeIfNeeded();
    EXPECT_EQ(ButtonOf(page)->GetFixedWidth(), size);
    EXPECT_EQ(ButtonOf(page)->GetFixedHeight(), size);
    EXPECT_EQ(ButtonOf(page)->GetPos().width(), size);
    EXPECT_EQ(ButtonOf(page)->GetPos().height(), size);
  }
  TabPreDlcBefore* offer = Before();
  LeaveUnfinished();
  offer->Refresh(0);
  launcher_->ArrangeIfNeeded();
  EXPECT_EQ(LookOf(offer), "continue");
  EXPECT_EQ(ButtonOf(offer)->GetPos().width(), size);
  EXPECT_EQ(ButtonOf(offer)->GetPos().height(), size);
}

INSTANTIATE_TEST_SUITE_P(Scales, PreDlcPagesAtScaleTest, ::testing::Values(96, 120, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(ui::MulDiv(info.param, 100, 96));
                         });

}  // namespace
