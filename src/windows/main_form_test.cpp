// The main window without a display: its skin and pages, the reactions to
// the launcher's messages by the engine's state, closing and hiding, and
// its teardown.
#include "windows/main_form.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "platform/os/wide_text.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/label.h"
#include "platform/ui/progress.h"
#include "platform/ui/window_list.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "update/patch_cancel_flag.h"
#include "windows/cef_dummy_control.h"
#include "windows/dialog_boxes.h"
#include "windows/modal_form.h"
#include "windows/options_box.h"
#include "windows/setting_form.h"
#include "windows/tab_asset_download.h"
#include "windows/tab_pre_dlc_before.h"
#include "windows/tab_pre_dlc_download.h"
#include "windows/tab_pre_dlc_finish.h"

namespace {

// Drives a MainForm on the headless host: messages, clicks and keys go in, and the tests read back
// the controls, the fixture's record of handled messages, destroyed windows and quits, and the log
// of the fake engine states. A sent message acts within the call, while posted messages and the
// teardown need the loop to run, so most checks follow a RunUntilIdle. Engine states live on a
// registered thread with kMiscThreadId and are stopped there before it ends. Tests that destroy
// the window set PatchCancelFlag back to false, since it is global and would carry over into the
// next test.
class MainFormTest : public MainFormFixture {};

// A pre-download state in its file step.
class DownloadingPreDownload : public FakeState {
 public:
  explicit DownloadingPreDownload(EventLog* log) : FakeState("predownload", kPreDownloadStateId, 1, log) {}
  // The answer that makes the form's IsPreDownloadDownloading true, and with it sends the download
  // figures to the pre-download page instead of the asset page.
  bool IsDownloadingFiles() const override { return true; }
};

// A modal form of the settings window's class, on the message box's skin.
class StandInSettingForm : public ModalForm {
 public:
  // This class does not derive from SettingForm, so a search by dynamic_cast misses it; only a
  // search by this window class name finds it.
  std::wstring GetWindowClassName() const override { return L"SettingForm"; }
  std::wstring GetSkinFolder() override { return L"msgbox"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
};

TEST_F(MainFormTest, BuildsTheSkinWithItsPreDownloadPagesAndBecomesTheMainWindow) {
  MainForm* form = MakeForm();
  ASSERT_NE(form->GetRoot(), nullptr);
  EXPECT_EQ(form->GetWindowClassName(), L"Launcher");
  // 1340 x 750 inside the kit's 14-pixel shadow.
  form->ArrangeIfNeeded();
  EXPECT_EQ(form->GetRoot()->GetPos(), (ui::Rect{14, 14, 14 + 1340, 14 + 750}));
  // The shadow lies on both sides: 1340 + 2 * 14 = 1368 wide, and 750 + 2 * 14 = 778 high.
  EXPECT_EQ(form->GetWindowRect().width(), 1368);
  EXPECT_EQ(form->GetWindowRect().height(), 778);
  for (const wchar_t* name : {L"wnd_title", L"text_version", L"btn_settings", L"minbtn", L"btn_close",
                              L"text_title_main", L"text_title_sub", L"tab_assets", L"btn_game", L"jump_links"}) {
    EXPECT_NE(form->FindControl(name), nullptr) << os::WideToUtf8(name);
  }
  // Without the browser engine the web views are placeholders.
  EXPECT_NE(dynamic_cast<MainComponents::CefDummyControl*>(form->FindControl(L"webview")), nullptr);
  EXPECT_NE(dynamic_cast<MainComponents::CefDummyControl*>(form->FindControl(L"webview_debug")), nullptr);
  EXPECT_EQ(form->CreateControl(L"Other"), nullptr);

  auto* tab = dynamic_cast<ui::TabBox*>(form->FindControl(L"tab_predlc"));
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->GetCount(), 4u);
  // Compared by typeid, because the other pages are TabPreDlc objects too and a dynamic_cast would
  // accept any of them here. The first page must be exactly the base class.
  EXPECT_EQ(typeid(*tab->GetItemAt(0)), typeid(MainComponents::TabPreDlc));
  EXPECT_NE(dynamic_cast<MainComponents::TabPreDlcBefore*>(tab->GetItemAt(1)), nullptr);
  EXPECT_NE(dynamic_cast<MainComponents::TabPreDlcDownload*>(tab->GetItemAt(2)), nullptr);
  EXPECT_NE(dynamic_cast<MainComponents::TabPreDlcFinish*>(tab->GetItemAt(3)), nullptr);
  EXPECT_EQ(tab->GetCurSel(), 0);
  // The pages have to know the tab box they sit in, so the back pointer is checked for each of the
  // four.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dynamic_cast<MainComponents::TabPreDlc*>(tab->GetItemAt(i))->GetTabBox(), tab);
  }

  EXPECT_EQ(context_.mainWindow(), form->GetHWND());
  // The program's icon from the archive.
  EXPECT_EQ(ui::HeadlessHostOf(*form)->icon_size(), (ui::Size{128, 128}));
}

TEST_F(MainFormTest, AShowRequestShowsTheWindowAndRestartsOnlyWhenIdle) {
  hooks_.hooks().makePrepareState = [this](UpdateMode mode) {
    return std::make_unique<FakeState>(mode == kGameUpdateMode ? "game" : "launcher", kPrepareStateId, mode,
                                       &log_);
  };
  const struct {
    const char* what;
    // When false, no state is set for the case, and the id and mode beside it are not used.
    bool hasState;
    StateId id;
    UpdateMode mode;
    int64_t kind;
    int64_t flag;
    const char* started;  // the prepare state that follows, "" for none
    // Compared only in cases that start a state. With no state and kind 1, a flag of 1 gives "game
    // enter" and autoEnterGame true, while a flag of 0 gives the same entry and leaves it false.
    bool autoEnter;
  } kCases[] = {
      {"no state, kind 0", false, 0, 0, 0, 0, "", false},
      {"no state, kind 2", false, 0, 0, 2, 0, "launcher", false},
      {"no state, kind 1 and 1", false, 0, 0, 1, 1, "game", true},
      {"no state, kind 1 and 0", false, 0, 0, 1, 0, "game", false},
      {"enter game, kind 2", true, kEnterGameStateId, kGameUpdateMode, 2, 0, "launcher", false},
      {"error, kind 1", true, kExceptionStateId, kGameUpdateMode, 1, 1, "game", true},
      {"a game download, kind 1", true, kDownloadFilesStateId, kGameUpdateMode, 1, 1, "", false},
      {"a game prepare, kind 2", true, kPrepareStateId, kGameUpdateMode, 2, 0, "", false},
      {"a launcher-mode state, kind 2", true, kEnterGameStateId, kLauncherUpdateMode, 2, 0, "", false},
      {"a launcher-mode state, kind 1", true, kExceptionStateId, kLauncherUpdateMode, 1, 1, "", false},
  };
  // One window serves all the cases, so each case first resets what it is going to check: the log,
  // autoEnterGame, the visibility and the look of the close button.
  MainForm* form = MakeForm();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    LauncherContext::Instance();  // the states clear its error flag
    {
      // The inner scope ends this thread before the next case registers another one under the same
      // id.
      RegisteredTestThread engine(kMiscThreadId);
      if (c.hasState) SetCurrentState(engine, c.id, c.mode);
      // Cleared after the case's own state is set, so that only what the show request starts is
      // left in the log.
      log_.Clear();
      context_.autoEnterGame = false;
      form->ShowWindow(false, false);
      auto* close = dynamic_cast<ui::Button*>(form->FindControl(L"btn_close"));
      // Left as if the pointer still lay on it when the window was hidden; the show request has to
      // bring it back to normal.
      close->SetState(ui::ControlState::kHot);

      form->SendMessage(kMsgShowWindow, c.kind, c.flag);
      // An empty task, run after whatever the message queued on the engine thread, so the new
      // state has logged its entry before the log is read.
      engine.Run([] {});
      EXPECT_TRUE(form->IsWindowVisible());
      EXPECT_TRUE(form->IsWindowFocused());
      EXPECT_EQ(close->GetState(), ui::ControlState::kNormal);
      const Events entered = log_.Starting(std::string(c.started) + " enter");
      if (*c.started == '\0') {
        // Both names are looked for, since a state started in the wrong mode would be as wrong as
        // one too many.
        EXPECT_TRUE(log_.Starting("game").empty() && log_.Starting("launcher").empty()) << log_.All().size();
      } else {
        EXPECT_EQ(entered.size(), 1u);
        EXPECT_EQ(context_.autoEnterGame.load(), c.autoEnter);
      }
      engine.Run([this] { context_.StopEngine(); });
    }
  }
}

TEST_F(MainFormTest, HidingClosesAnOpenSettingsWindowAsACancel) {
  MainForm* form = MakeForm();
  std::vector<int> results;
  ASSERT_TRUE(ModalForm::Open(std::make_unique<StandInSettingForm>(), form,
                              [&](int result) { results.push_back(result); }));
  // A modal form disables its owner. That the owner is enabled again further down shows that the
  // modal state was really undone, not just the form hidden.
  EXPECT_FALSE(form->IsWindowEnabled());

  form->SendMessage(kMsgHideWindow);
  // The settings window leaves the window list only once the loop has run, so the list is searched
  // after this.
  loop_->RunUntilIdle();
  for (ui::Window* w : ui::GetWindowList()) EXPECT_NE(w->GetWindowClassName(), L"SettingForm");
  EXPECT_TRUE(results.empty());  // a cancel: nothing delivered
  EXPECT_TRUE(form->IsWindowEnabled());
  EXPECT_FALSE(form->IsWindowVisible());
  EXPECT_EQ(record_->destroyed, 0);  // hidden, not closed
  EXPECT_EQ(context_.mainWindow(), form->GetHWND());
}

TEST_F(MainFormTest, TheSettingsButtonOpensTheSettingsWindowOverIt) {
  MainForm* form = MakeForm();
  form->ArrangeIfNeeded();
  ui::SendClick(*form, ui_test::CenterOf(form->FindControl(L"btn_settings")));
  SettingForm* settings = nullptr;
  // Here the search goes by type, since the real SettingForm is expected and not just a window
  // with its class name.
  for (ui::Window* w : ui::GetWindowList()) {
    if (auto* open = dynamic_cast<SettingForm*>(w)) settings = open;
  }
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetOwner(), form);
  EXPECT_EQ(settings->GetWindowName(), L"SettingForm");
  EXPECT_FALSE(form->IsWindowEnabled());
  ASSERT_EQ(settings->pages().size(), 3u);
  // A refresh reaches its pages: the version label follows the version.
  form->SendMessage(kMsgRefresh);
  EXPECT_EQ(dynamic_cast<ui::Label*>(settings->FindControl(L"label_launcher_version"))->GetText(),
            L"Current version: " + os::Utf8ToWide(context_.GetLauncherVersion()));
  // Escape goes to the settings window, not to its disabled owner; the loop then completes the
  // close, which enables the owner again.
  ui::SendKey(*settings, ui::kKeyEscape);
  loop_->RunUntilIdle();
  EXPECT_TRUE(form->IsWindowEnabled());
  for (ui::Window* w : ui::GetWindowList()) EXPECT_NE(w->GetWindowClassName(), L"SettingForm");
}

// The shutdown options of a first run, answered through the real box.
class MainFormFirstCloseTest : public MainFormTest {
 protected:
  // The base set-up comes first, as the rest builds on it. With the two flags set, the first close
  // brings up the options box, while in the plain MainFormTest a close with no update exits at
  // once. The save folder is made here for EnvConfig.json, which receives the choice.
  void SetUp() override {
    MainFormTest::SetUp();
    InstallDialogHooks();
    std::filesystem::create_directories("save");
    context_.windowFlags.firstRun = true;
    context_.windowFlags.firstCloseOptionsPending = true;
  }

  OptionsBox* OpenOptionsBox() {
    for (ui::Window* w : ui::GetWindowList()) {
      // A box that is already closing can still be in the window list, so it is passed over. The
      // result is null when no other box is open.
      if (auto* box = dynamic_cast<OptionsBox*>(w); box != nullptr && !box->IsClosing()) return box;
    }
    return nullptr;
  }

  // Closes the main window by its button and, when the options come, picks
  // `option` and confirms.
  void CloseAndChoose(MainForm* form, const wchar_t* option) {
    // CenterOf reads the control's position, which is right only after the layout has run. The
    // options box needs the same before its clicks.
    form->ArrangeIfNeeded();
    ui::SendClick(*form, ui_test::CenterOf(form->FindControl(L"btn_close")));
    loop_->RunUntilIdle();
    OptionsBox* box = OpenOptionsBox();
    // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks, so
    // one missing box can show up as several failures.
    ASSERT_NE(box, nullptr);
    box->ArrangeIfNeeded();
    // The option is the name of a control in the box: "0" keeps the launcher in the tray, "1"
    // exits.
    ui::SendClick(*box, ui_test::CenterOf(box->FindControl(option)));
    ui::SendClick(*box, ui_test::CenterOf(box->FindControl(L"btn_ok")));
    loop_->RunUntilIdle();
  }

  static std::string EnvConfig() { return ReadFileForTest("save/EnvConfig.json"); }
};

TEST_F(MainFormFirstCloseTest, ExitIsSavedAndEndsTheLauncher) {
  MainForm* form = MakeForm();
  // The choice has to do two things: be written to EnvConfig.json as closeToHide false, and
  // complete the close that opened the box, with one window destroyed and one quit.
  CloseAndChoose(form, L"1");
  EXPECT_EQ(record_->destroyed, 1);
  EXPECT_EQ(record_->quits, 1);
  EXPECT_FALSE(context_.GetSettings().closeToHide);
  EXPECT_NE(EnvConfig().find("\"closeToHide\" : false"), std::string::npos) << EnvConfig();
  PatchCancelFlag = false;
}

TEST_F(MainFormFirstCloseTest, TheTrayIsSavedAskedOnceAndHidesFromThenOn) {
  MainForm* form = MakeForm();
  CloseAndChoose(form, L"0");
  EXPECT_TRUE(context_.GetSettings().closeToHide);
  EXPECT_NE(EnvConfig().find("\"closeToHide\" : true"), std::string::npos) << EnvConfig();
  EXPECT_FALSE(form->IsWindowVisible());
  EXPECT_EQ(record_->destroyed, 0);
  // The choice was posted as a refresh, too.
  EXPECT_NE(std::find(record_->handled.begin(), record_->handled.end(), kMsgRefresh), record_->handled.end());

  // Asked once per process: the next close hides at once.
  form->SendMessage(kMsgShowWindow);
  // The flags are not set again here, so this second close shows that the first answer used up the
  // question and that the saved closeToHide now decides.
  form->ArrangeIfNeeded();
  ui::SendClick(*form, ui_test::CenterOf(form->FindControl(L"btn_close")));
  loop_->RunUntilIdle();
  EXPECT_EQ(OpenOptionsBox(), nullptr);
  EXPECT_FALSE(form->IsWindowVisible());
  EXPECT_EQ(record_->destroyed, 0);
}

TEST_F(MainFormFirstCloseTest, EscapeAnswersNothingAndTheNextCloseFollowsTheSetting) {
  MainForm* form = MakeForm();
  form->ArrangeIfNeeded();
  ui::SendClick(*form, ui_test::CenterOf(form->FindControl(L"btn_close")));
  loop_->RunUntilIdle();
  OptionsBox* box = OpenOptionsBox();
  ASSERT_NE(box, nullptr);
  // The key goes straight to the box's host handler. Leaving the box this way must neither save a
  // setting nor complete the close, so the window stays up and no EnvConfig.json appears.
  box->OnHostKeyDown(ui::kKeyEscape, 0);
  loop_->RunUntilIdle();
  EXPECT_EQ(OpenOptionsBox(), nullptr);
  EXPECT_TRUE(form->IsWindowVisible());
  EXPECT_FALSE(std::filesystem::exists("save/EnvConfig.json"));
  // closeToHide is off: the next close exits.
  ui::SendClick(*form, ui_test::CenterOf(form->FindControl(L"btn_close")));
  loop_->RunUntilIdle();
  EXPECT_EQ(record_->destroyed, 1);
  PatchCancelFlag = false;
}

TEST_F(MainFormTest, AfterTheCloseNothingPostedReachesTheWindow) {
  MainForm* form = MakeForm();
  PatchCancelFlag = false;
  // Queued ahead of the quit, so it still finds a live window. The second half posts its refreshes
  // behind the quit and expects them to be dropped.
  form->PostMessage(kMsgRefresh);  // before the quit: handled
  context_.PostMainWindowMessage(kMsgQuit, 0, 0);
  loop_->RunUntilIdle();
  ASSERT_EQ(record_->destroyed, 1);
  EXPECT_TRUE(PatchCancelFlag.load());
  EXPECT_EQ(record_->quits, 1);
  // The context must forget the handle, or later posts through it would still aim at a destroyed
  // window.
  EXPECT_EQ(context_.mainWindow(), os::kNoWindow);

  // Closing: the window is hidden at once and torn down in a later task,
  // behind which these were queued.
  record_->destroyed = 0;
  form = MakeForm();
  record_->handled.clear();
  // Sent, not posted, so the window is hidden when the call returns, while the teardown still
  // waits in the loop. The posts below fall into that gap.
  form->SendMessage(kMsgQuit);
  EXPECT_FALSE(form->IsWindowVisible());
  form->PostMessage(kMsgRefresh);
  // The same message by the second route, through the context's window handle; neither route may
  // reach the closing window.
  context_.PostMainWindowMessage(kMsgRefresh, 0, 0);
  form->carouselPause = 2;
  loop_->RunUntilIdle();
  EXPECT_EQ(record_->destroyed, 1);
  context_.PostMainWindowMessage(kMsgEcho, 0, 0);
  loop_->RunFor(2300);  // a carousel period
  // The list was emptied before the quit, so a refresh, an echo or anything else that slipped
  // through would show up here beside kMsgQuit.
  EXPECT_EQ(record_->handled, (std::vector<uint32_t>{kMsgQuit}));
  // Unlike destroyed, quits was not reset between the two windows, so it counts both: 1 + 1 = 2.
  EXPECT_EQ(record_->quits, 2);
  PatchCancelFlag = false;
}

TEST_F(MainFormTest, TheCarouselTicksOnThreadZero) {
  MainForm* form = MakeForm();
  // A manual choice paused it: each tick counts the pause down.
  form->carouselPause = 3;
  // Long enough for one tick and too short for two, so the pause goes from 3 to exactly 2.
  loop_->RunFor(2300);
  EXPECT_EQ(form->carouselPause.load(), 2);
}

TEST_F(MainFormTest, ALanguageChangeTakesEffectOnTheWindowListMessage) {
  std::vector<std::wstring> switched;
  // This hook answers "en" even after a switch, so the setting and the current language keep
  // differing. Only the languageChanged flag can therefore stop a second switch, and that is what
  // the repeated message below checks.
  hooks_.hooks().currentLanguage = [] { return std::wstring(L"en"); };
  hooks_.hooks().setCurrentLanguage = [&](const std::wstring& language) { switched.push_back(language); };
  MainForm* form = MakeForm();
  LauncherSettings settings = context_.GetSettings();
  settings.languageCode = "de";
  context_.SetSettings(settings);

  // The setting already says "de" here, but without the flag the message must not switch anything.
  form->SendMessage(kMsgWindowListChanged);  // nothing changed
  loop_->RunUntilIdle();
  EXPECT_TRUE(switched.empty());

  context_.windowFlags.languageChanged = true;
  form->SendMessage(kMsgWindowListChanged);
  loop_->RunUntilIdle();
  EXPECT_EQ(switched, (std::vector<std::wstring>{L"de"}));
  // The flag is used up by the switch; left on, each later window list message would switch again.
  EXPECT_FALSE(context_.windowFlags.languageChanged.load());
  form->SendMessage(kMsgWindowListChanged);
  loop_->RunUntilIdle();
  EXPECT_EQ(switched.size(), 1u);

  // The way it comes: the settings window changed the language and closed;
  // the main window, then last in the window list, hears of it.
  ASSERT_TRUE(ModalForm::Open(std::make_unique<StandInSettingForm>(), form, nullptr));
  settings.languageCode = "fr";
  context_.SetSettings(settings);
  context_.windowFlags.languageChanged = true;
  for (ui::Window* w : ui::GetWindowList()) {
    if (w->GetWindowClassName() == L"SettingForm") w->CloseWithResult(0);
  }
  loop_->RunUntilIdle();
  // The test sends no message for "fr": closing the settings window alone must bring the notice to
  // the main window.
  EXPECT_EQ(switched, (std::vector<std::wstring>{L"de", L"fr"}));
}

TEST_F(MainFormTest, APauseShowsPausedOnTheStartButtonAndTheResumeTheIdBefore) {
  MainForm* form = MakeForm();
  auto* button = dynamic_cast<ui::Button*>(form->FindControl(L"btn_game"));
  button->SetTextId(L"STRING_DOWNLOAD_CONTINUE");
  button->SetText(L"");
  // The last argument tells the two notices apart: 1 for a pause, 0 for the resume.
  form->SendMessage(kMsgDownloadPaused, 0, 1);
  EXPECT_EQ(button->GetTextId(), L"STRING_DLC_PAUSED");
  form->SendMessage(kMsgDownloadPaused, 0, 1);  // a second notice keeps the id saved first
  EXPECT_EQ(button->GetTextId(), L"STRING_DLC_PAUSED");
  // Had the second pause saved the id again, it would have stored STRING_DLC_PAUSED, and this
  // resume would bring back the paused text for good.
  form->SendMessage(kMsgDownloadPaused, 0, 0);
  EXPECT_EQ(button->GetTextId(), L"STRING_DOWNLOAD_CONTINUE");
  EXPECT_EQ(form->savedButtonTextId, L"STRING_DOWNLOAD_CONTINUE");
}

TEST_F(MainFormTest, DownloadFiguresGoToTheShownDownloadPage) {
  MainForm* form = MakeForm();
  // An asset download page with its bar, shown.
  auto* assets = dynamic_cast<ui::TabBox*>(form->FindControl(L"tab_assets"));
  auto page = std::make_unique<MainComponents::TabAssetDownload>();
  auto bar = std::make_unique<ui::Progress>();
  bar->SetName(L"progress");
  // With a maximum of 100 the bar's value reads as a percentage: 50 of 200 bytes gives 50 * 100 /
  // 200 = 25.
  bar->SetMaxValue(100);
  // The bar and then the page are moved into their parents, which own them from here on; the raw
  // pointers serve only for looking and hold as long as the form does.
  ui::Progress* progress = static_cast<ui::Progress*>(page->Add(std::move(bar)));
  auto* assetPage = static_cast<MainComponents::TabAssetDownload*>(assets->Add(std::move(page)));
  // The page was added last, so its index is the count less one. It must be selected, as figures
  // go only to the page that is shown.
  assets->SelectItem(static_cast<int>(assets->GetCount()) - 1);

  // The total comes first and the bytes done second. The speed message below carries the seconds
  // left and then the bytes per second.
  form->SendMessage(kMsgDownloadProgress, 200, 50);
  EXPECT_EQ(progress->GetValue(), 25.0);
  EXPECT_EQ(assetPage->totalBytes, 200);
  EXPECT_EQ(assetPage->doneBytes, 50);
  form->SendMessage(kMsgDownloadProgress, 100, 101);  // done beyond the total: nothing
  EXPECT_EQ(progress->GetValue(), 25.0);
  EXPECT_EQ(assetPage->totalBytes, 200);
  // A total of zero leaves nothing to divide by and counts as finished, so the bar goes to its
  // full 100.
  form->SendMessage(kMsgDownloadProgress, 0, 0);
  EXPECT_EQ(progress->GetValue(), 100.0);
  form->SendMessage(kMsgDownloadSpeed, 3725, 2048);
  EXPECT_EQ(assetPage->remainingSeconds, 3725);
  EXPECT_EQ(assetPage->speed, 2048.0);

  // While the pre-download is in its file step the figures are its page's.
  hooks_.hooks().makePreDownloadState = [this] { return std::make_unique<DownloadingPreDownload>(&log_); };
  RegisteredTestThread engine(kMiscThreadId);
  context_.StartPreDownload();
  // Waits for the engine thread to take up the pre-download state; before that the form could
  // still answer that no pre-download is running.
  engine.Run([] {});
  ASSERT_TRUE(form->IsPreDownloadDownloading());
  EXPECT_TRUE(form->IsUpdateUnderway());
  // Page 2 is the TabPreDlcDownload page of the tab box. The figures need it shown, as well as a
  // pre-download in its file step.
  form->SendMessage(kMsgPreDownloadPage, 2, 1);
  auto* preDownload = form->ShownPreDownloadDownloadPage();
  ASSERT_NE(preDownload, nullptr);
  form->SendMessage(kMsgDownloadProgress, 3 << 20, 512);
  form->SendMessage(kMsgDownloadSpeed, 65, 1 << 20);
  EXPECT_EQ(preDownload->total, 3 << 20);
  EXPECT_EQ(preDownload->done, 512);
  EXPECT_EQ(preDownload->remainingSeconds, 65);
  EXPECT_EQ(preDownload->speed, 1 << 20);
  // 65 seconds are 0 hours, 1 minute and 5 seconds, and 1 << 20 bytes per second are exactly
  // 1.00M. The speed text is padded with a leading space.
  EXPECT_EQ(preDownload->timeText, L"00:01:05");
  EXPECT_EQ(preDownload->speedText, L" 1.00M/S");
  // The zero comes from the earlier message with 0 of 0 bytes; had the pre-download figures come
  // here as well, it would be 512.
  EXPECT_EQ(assetPage->doneBytes, 0);  // the asset page got none of it
  EXPECT_EQ(progress->GetValue(), 100.0);
  // Another page selected: the figures go nowhere.
  form->SendMessage(kMsgPreDownloadPage, 1, 0);
  EXPECT_EQ(form->ShownPreDownloadDownloadPage(), nullptr);
  // The pre-download still runs but its download page is not shown, so the total stays at 3 << 20
  // and does not become 10.
  form->SendMessage(kMsgDownloadProgress, 10, 5);
  EXPECT_EQ(preDownload->total, 3 << 20);
  // A page number out of range keeps the page.
  form->SendMessage(kMsgPreDownloadPage, -1, -1);
  // Still the page chosen by the message before; -1 must not clear the selection.
  EXPECT_EQ(dynamic_cast<ui::TabBox*>(form->FindControl(L"tab_predlc"))->GetCurSel(), 1);
  engine.Run([this] { context_.StopEngine(); });
}

TEST_F(MainFormTest, CloseAsksFirstOnlyWhileAnUpdateRunsAndNotWhenClosingHides) {
  std::vector<MsgBoxRequest> asked;
  std::function<void(int)> answer;
  // Stands in for the message box: it keeps the request for the checks and its callback in
  // `answer`, so that the test can reply later, with 0 for cancel and 1 for confirm. Returning
  // true reports the request as taken.
  GetDialogRequestHooks().showMsgBox = [&](const auto& request) {
    asked.push_back(request);
    answer = request.callback;
    return true;
  };
  hooks_.hooks().makePrepareState = [this](UpdateMode mode) {
    return std::make_unique<FakeState>("prepare", kPrepareStateId, mode, &log_);
  };
  RegisteredTestThread engine(kMiscThreadId);
  SetCurrentState(engine, kDownloadFilesStateId, kGameUpdateMode);
  MainForm* form = MakeForm();

  // An update runs and the close button exits: asked first, with the
  // buttons' looks swapped.
  form->OnSysCommand(ui::kScClose);
  loop_->RunUntilIdle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].titleId, L"STRING_NOTICE");
  EXPECT_EQ(asked[0].contentId, L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
  EXPECT_EQ(asked[0].noButtonId, L"STRING_CANCEL");
  EXPECT_EQ(asked[0].yesButtonId, L"STRING_CONFIRM");
  EXPECT_TRUE(asked[0].swapStyles);
  answer(0);  // cancelled: the window stays
  loop_->RunUntilIdle();
  EXPECT_EQ(record_->destroyed, 0);
  EXPECT_TRUE(form->IsWindowVisible());

  // With closeToHide no question: hidden.
  LauncherSettings settings = context_.GetSettings();
  settings.closeToHide = true;
  context_.SetSettings(settings);
  form->OnSysCommand(ui::kScClose);
  loop_->RunUntilIdle();
  // Still the one question from before. Hiding does not interrupt the download, so there is
  // nothing to confirm even though the same update is running.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(form->IsWindowVisible());
  EXPECT_EQ(record_->destroyed, 0);

  // Exiting, confirmed: the launcher ends.
  settings.closeToHide = false;
  context_.SetSettings(settings);
  // Without a kind the show request only brings the window back and starts no prepare state, so
  // the download state stays and the next close has to ask again.
  form->SendMessage(kMsgShowWindow);
  form->OnSysCommand(ui::kScClose);
  loop_->RunUntilIdle();
  ASSERT_EQ(asked.size(), 2u);
  answer(1);
  loop_->RunUntilIdle();
  // Only the confirmed answer gets this far; the cancelled one and the hide before it both left
  // destroyed at 0.
  EXPECT_EQ(record_->destroyed, 1);
  EXPECT_EQ(record_->quits, 1);
  engine.Run([this] { context_.StopEngine(); });
  PatchCancelFlag = false;
}

TEST_F(MainFormTest, WithNoUpdateTheCloseButtonExitsAtOnce) {
  MainForm* form = MakeForm();
  auto* close = form->FindControl(L"btn_close");
  ASSERT_NE(close, nullptr);
  form->ArrangeIfNeeded();
  ui::SendClick(*form, ui_test::CenterOf(close));
  loop_->RunUntilIdle();
  // No question and no options box can have come first, because nothing here answers one and the
  // window is gone all the same.
  EXPECT_EQ(record_->destroyed, 1);
  EXPECT_EQ(record_->quits, 1);
  PatchCancelFlag = false;
}

TEST_F(MainFormTest, ASkinWithoutTheControlsTheCodeUsesTakesEveryMessage) {
  MainForm* form = MakeForm(R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,300" caption="0,0,0,30"><Box bkcolor="main_bk"/></Window>)");
  ASSERT_NE(form->GetRoot(), nullptr);
  EXPECT_EQ(form->FindControl(L"tab_predlc"), nullptr);
  // The lookup must answer null when the tab box itself is missing, not only when another page is
  // selected.
  EXPECT_EQ(form->ShownPreDownloadPage(), nullptr);
  const struct {
    uint32_t message;
    int64_t wParam;
    int64_t lParam;
  } kMessages[] = {
      {kMsgTrayIcon, 0, 515}, {kMsgShowWindow, 0, 0},         {kMsgRequestText, 1, 2},
      {kMsgRefresh, 0, 0},    {kMsgCheckProgress, 0x30001, 50}, {kMsgDownloadSpeed, 10, 1000},
      {kMsgDownloadProgress, 100, 10}, {kMsgDownloadPaused, 0, 1}, {kMsgDownloadPaused, 0, 0},
      {kMsgResourcesReloaded, 0, 0},   {kMsgRebuildPages, 0, 0},   {kMsgRefreshStartButton, 0, 0},
      {kMsgPreDownloadPage, 2, 1},     {kMsgPreDownloadPage, -1, -1}, {kMsgPeriodicRefresh, 0, 0},
      {kMsgGameRegister, 0, 12345},    {kMsgGameAskPreDownload, 0, 0}, {kMsgGameAskProgress, 0, 0},
      {kMsgGameAskSpeed, 0, 0},        {kMsgEcho, 0, 0},            {kMsgWindowListChanged, 0, 0},
      {kMsgHideWindow, 0, 0},
  };
  // The handler is called directly, not through SendMessage, so that both its result and its
  // handled flag can be seen. Each message in the table must count as handled and give 0, although
  // the controls it would change are not there.
  for (const auto& m : kMessages) {
    SCOPED_TRACE(m.message);
    bool handled = false;
    EXPECT_EQ(form->HandleWindowMessage(m.message, m.wParam, m.lParam, handled), 0);
    EXPECT_TRUE(handled);
  }
  // Starts out true, so a false afterwards proves that the handler itself cleared it for a message
  // that is not its own.
  bool handled = true;
  form->HandleWindowMessage(0x0200, 0, 0, handled);  // the mouse: the kit's
  EXPECT_FALSE(handled);
  // Runs whatever the messages left queued, which has to cope with the bare skin as well. No quit
  // is among them, so the window must still exist afterwards.
  loop_->RunUntilIdle();
  EXPECT_EQ(record_->destroyed, 0);
}

}  // namespace
