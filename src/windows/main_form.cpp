#include "windows/main_form.h"

#include <string>
#include <utility>
#include <vector>

#include "core/dialog_requests.h"
#include "core/game_process.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/repeated_task.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/browser/cef_control.h"
#include "platform/browser/cef_manager.h"
#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/label.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/progress.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window_list.h"
#include "platform/x11/x11_messages.h"
#include "uikit_ext/skin_windows.h"
#include "update/patch_cancel_flag.h"
#include "windows/browser_quit.h"
#include "windows/cef_dummy_control.h"
#include "windows/main_form_rules.h"
#include "windows/modal_form.h"
#include "windows/pre_dlc_popup_form.h"
#include "windows/setting_form.h"
#include "windows/size_text.h"
#include "windows/tab_asset_download.h"
#include "windows/tab_pre_dlc.h"
#include "windows/tab_pre_dlc_before.h"
#include "windows/tab_pre_dlc_download.h"
#include "windows/tab_pre_dlc_finish.h"
#include "windows/tray_icon.h"

namespace {

// The program's icon, resource 107, in the skin archive.
constexpr char kProgramIconEntry[] = "resources/icons/107.png";
constexpr size_t kMaxIconBytes = 1024 * 1024;

constexpr int kPreDownloadDownloadPage = 2;

template <typename T>
T* Find(ui::Window& window, const wchar_t* name) {
  return dynamic_cast<T*>(window.FindControl(name));
}

// The open kit window of class `className`, null when there is none.
ui::Window* FindOpenWindowOfClass(const std::wstring& className) {
  for (ui::Window* window : ui::GetWindowList()) {
    if (!window->IsClosing() && window->GetWindowClassName() == className) return window;
  }
  return nullptr;
}

}  // namespace

MainForm::MainForm(LauncherContext& context)
    : context_(context),
      quit_([] { QuitWhenBrowsersClosed(kBrowserCloseBound); }),
      carouselRunning_(std::make_shared<std::atomic<bool>>(false)) {
  NBASE_CHECK_THREAD(0);
}

MainForm::~MainForm() {
  NBASE_CHECK_THREAD(0);
  // A window destroyed without its close (at the end of a test) leaves no
  // timer and no main window behind.
  carouselRunning_->store(false);
  if (!closed_ && context_.mainWindow() == GetHWND() && GetHWND() != os::kNoWindow) {
    context_.SetMainWindowTarget(os::kNoWindow, nullptr);
  }
}

void MainForm::InitWindow() {
  NBASE_CHECK_THREAD(0);
  SetIconFromResource();
  if (ui::Box* root = GetRoot() != nullptr ? GetRoot()->AsBox() : nullptr) {
    root->AttachBubbledEvent(ui::EventType::kClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }

  // Every control the window's code uses, looked up once; a control the
  // skin lacks stays null and its features off.
  wndTitle_ = Find<ui::Label>(*this, L"wnd_title");
  textVersion_ = Find<ui::Label>(*this, L"text_version");
  textTitleMain_ = Find<ui::Label>(*this, L"text_title_main");
  textTitleSub_ = Find<ui::Label>(*this, L"text_title_sub");
  btnClose_ = Find<ui::Button>(*this, L"btn_close");
  scrollPages_ = Find<ui::ListBox>(*this, L"scroll_pages");
  dotList_ = Find<ui::ListBox>(*this, L"dot_list");
  btnScrollLeft_ = Find<ui::Button>(*this, L"btn_scroll_left");
  btnScrollRight_ = Find<ui::Button>(*this, L"btn_scroll_right");
  tabLabels_ = Find<ui::ListBox>(*this, L"tab_labels");
  tabPages_ = Find<ui::TabBox>(*this, L"tab_pages");
  btnGame_ = Find<ui::Button>(*this, L"btn_game");
  tabAssets_ = Find<ui::TabBox>(*this, L"tab_assets");
  tabPreDlc_ = Find<ui::TabBox>(*this, L"tab_predlc");

  InitTitleLabels();
  InitPosterCarousel();
  StartCarouselTimer();
  InitNewsTabs();
  InitAssetPages();
  InitPreDownloadPages();

  posterFrame_ = Find<ui::Box>(*this, L"poster_frame");
  webview_ = FindControl(L"webview");
  webviewDebug_ = FindControl(L"webview_debug");
  InitWebView();
  jumpLinks_ = Find<ui::HBox>(*this, L"jump_links");
  RebuildJumpLinks();

  // From now on the context delivers the engine's messages here, and a
  // second launcher finds the window by its property.
  context_.SetMainWindowTarget(GetHWND(),
                               ToWeakCallback([this](uint32_t message, int64_t wParam, int64_t lParam) {
                                 SendMessage(message, wParam, lParam);
                               }));

  // The tray icon with its menu (kMsgShowWindow open, kMsgQuit exit), on the
  // desktop's tray; a window without a display has none.
  if (ui::GtkHostOf(*this) != nullptr) tray_ = TrayIcon::Setup(this);
}

void MainForm::SetIconFromResource() {
  std::string bytes;
  if (ui::ReadResource(kProgramIconEntry, kMaxIconBytes, &bytes) != ui::ResourceError::kOk) return;
  SetIcon(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::unique_ptr<ui::Control> MainForm::CreateControl(std::wstring_view className) {
  NBASE_CHECK_THREAD(0);
  if (className != L"CefControl") return nullptr;
  if (!nim_comp::CefManager::GetInstance().IsRunning()) return std::make_unique<MainComponents::CefDummyControl>();
  // The page is drawn over the kit's pixels, its own background clear; the
  // control's alpha is the view's opacity.
  auto view = std::make_unique<nim_comp::CefControl>();
  view->SetAlpha(254);
  view->Invalidate();
  return view;
}

bool MainForm::OnSysCommand(int64_t command) {
  NBASE_CHECK_THREAD(0);
  if (command != ui::kScClose) return false;
  ConfirmClose();
  return true;
}

bool MainForm::OnClick(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (event.sender == nullptr) return true;
  const std::wstring& name = event.sender->GetName();
  if (name == L"btn_settings") {
    OpenSettings();
  } else if (name == L"btn_close") {
    ConfirmClose();
  }
  return true;
}

void MainForm::OpenSettings() {
  // Whether an automatic update may start once the settings are confirmed
  // is decided now, as the window opens.
  const bool autoUpdateMayStart = context_.GetSettings().autoUpdate && !context_.windowFlags.errorShown &&
                                  !context_.windowFlags.msgBoxOpen && !IsGameRunning();
  // A form that cannot be opened leaves the main window enabled.
  ModalForm::Open(std::make_unique<SettingForm>(context_), this, ToWeakCallback([this, autoUpdateMayStart](int result) {
                    OnSettingsClosed(autoUpdateMayStart, result);
                  }));
}

// ---------------------------------------------------------------------------
// The pages of the tab boxes.

void MainForm::InitPreDownloadPages() {
  NBASE_CHECK_THREAD(0);
  if (tabPreDlc_ == nullptr) return;
  struct PageWithSkin {
    std::unique_ptr<MainComponents::TabPreDlc> page;
    const wchar_t* skin;
  };
  PageWithSkin pages[] = {
      {std::make_unique<MainComponents::TabPreDlc>(context_), L"main/tab_predlc_none.xml"},
      {std::make_unique<MainComponents::TabPreDlcBefore>(context_), L"main/tab_predlc_before.xml"},
      {std::make_unique<MainComponents::TabPreDlcDownload>(context_), L"main/tab_predlc_download.xml"},
      {std::make_unique<MainComponents::TabPreDlcFinish>(context_), L"main/tab_predlc_finish.xml"},
  };
  for (PageWithSkin& entry : pages) {
    MainComponents::TabPreDlc* page = entry.page.get();
    page->SetWindow(this, tabPreDlc_);
    if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(entry.skin)) {
      ui::BuildFromMarkup(*doc, [this](std::wstring_view name) { return CreateControl(name); }, this, nullptr,
                          page);
    }
    if (tabPreDlc_->Add(std::move(entry.page)) == nullptr) continue;
    page->SetTabBox(tabPreDlc_);
    page->InitControls();
  }
  tabPreDlc_->SelectItem(0);
}

MainComponents::TabPreDlc* MainForm::ShownPreDownloadPage() const {
  NBASE_CHECK_THREAD(0);
  if (tabPreDlc_ == nullptr || tabPreDlc_->GetCurSel() < 0) return nullptr;
  return dynamic_cast<MainComponents::TabPreDlc*>(tabPreDlc_->GetItemAt(static_cast<size_t>(tabPreDlc_->GetCurSel())));
}

MainComponents::TabPreDlcDownload* MainForm::ShownPreDownloadDownloadPage() const {
  NBASE_CHECK_THREAD(0);
  return dynamic_cast<MainComponents::TabPreDlcDownload*>(ShownPreDownloadPage());
}

MainComponents::TabAssetDownload* MainForm::ShownAssetDownloadPage() const {
  NBASE_CHECK_THREAD(0);
  if (tabAssets_ == nullptr || tabAssets_->GetCurSel() < 0) return nullptr;
  return dynamic_cast<MainComponents::TabAssetDownload*>(
      tabAssets_->GetItemAt(static_cast<size_t>(tabAssets_->GetCurSel())));
}

// ---------------------------------------------------------------------------
// The engine's state as the handlers see it.

bool MainForm::IsIdleForRestart() const {
  NBASE_CHECK_THREAD(0);
  return ::IsIdleForRestart(context_.GetCurrentStateInfo());
}

bool MainForm::IsPreDownloadDownloading() const {
  NBASE_CHECK_THREAD(0);
  bool downloading = false;
  context_.WithStatesLocked([&downloading](const State*, const State* preDownload) {
    downloading = preDownload != nullptr && preDownload->IsDownloadingFiles();
  });
  return downloading;
}

bool MainForm::IsUpdateUnderway() const {
  NBASE_CHECK_THREAD(0);
  return ::IsUpdateUnderway(context_.GetCurrentStateInfo(), context_.GetPreDownloadStateInfo());
}

// ---------------------------------------------------------------------------
// The carousel's timer.

void MainForm::StartCarouselTimer() {
  // On thread 0, bound weakly to the window and to the run flag that
  // OnClose clears: a tick never touches a window that is closing or gone.
  carouselRunning_->store(true);
  std::shared_ptr<std::atomic<bool>> running = carouselRunning_;
  nbase::PostRepeatedTaskToThread(kMainThreadId, ToWeakCallback([this, running] {
                                    if (running->load()) OnCarouselTimer();
                                  }),
                                  kCarouselPeriodUs, -1);
}

void MainForm::OnCarouselTimer() {
  NBASE_CHECK_THREAD(0);
  int pause = carouselPause.load();
  if (pause < 0) {
    ShowNextPoster();
  } else {
    carouselPause.store(pause - 1);
  }
}

// ---------------------------------------------------------------------------
// Messages.

int64_t MainForm::HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam, bool& handled) {
  NBASE_CHECK_THREAD(0);
  handled = false;
  if (closed_) return 0;
  // The tray's messages (its icon, its menu's commands, the balloon
  // requests) go to it first; what it sends back arrives here again.
  if (tray_ != nullptr && tray_->HandleMessage(message, wParam, lParam)) {
    handled = true;
    return 0;
  }
  handled = true;
  switch (message) {
    case os::kCopyDataMessage: OnCopyData(lParam); break;
    case kMsgTrayIcon: break;
    case kMsgShowWindow: OnShowWindow(wParam, lParam); break;
    case kMsgHideWindow: OnHideWindow(); break;
    case kMsgQuit: OnQuit(); break;
    case kMsgRequestText: break;
    case kMsgRefresh: OnRefresh(); break;
    case kMsgCheckProgress: ShowCheckProgress(wParam, lParam); break;
    case kMsgDownloadSpeed: OnDownloadSpeed(wParam, lParam); break;
    case kMsgDownloadProgress: OnDownloadProgress(wParam, lParam); break;
    case kMsgDownloadPaused: OnDownloadPaused(lParam); break;
    case kMsgResourcesReloaded: OnResourcesReloaded(); break;
    case kMsgRebuildPages:
      RebuildPosterCarousel();
      RebuildNewsTabs();
      LoadActivityPage();
      break;
    case kMsgRefreshStartButton: RefreshStartButton(); break;
    case kMsgPreDownloadPage: OnPreDownloadPage(wParam, lParam); break;
    case kMsgPeriodicRefresh: OnPeriodicRefresh(); break;
    case kMsgGameRegister: context_.RegisterGameWindow(static_cast<os::WindowHandle>(lParam)); break;
    case kMsgGameAskPreDownload:
      if (MainComponents::TabPreDlc* page = ShownPreDownloadPage()) {
        page->ReplyPreDownloadStatus();
      } else {
        context_.PostGameWindowMessage(kMsgPreDownloadStatus, 0, 0);
      }
      break;
    case kMsgGameAskProgress: OnGameAskProgress(); break;
    case kMsgGameAskSpeed: OnGameAskSpeed(); break;
    case kMsgEcho: context_.PostGameWindowMessage(kMsgEcho, 0, 0); break;
    case kMsgWindowListChanged: ApplyLanguageChange(); break;
    default: handled = false; break;
  }
  return 0;
}

void MainForm::OnCopyData(int64_t /*lParam*/) {
  // Balloon requests are the tray icon's (routed before this table);
  // without a tray they are ignored.
}

void MainForm::OnShowWindow(int64_t kind, int64_t flag) {
  // Restored when minimised, shown otherwise, and brought to the front.
  ShowWindow(true, true);
  SetFocusToWindow();
  if (btnClose_ != nullptr) {
    btnClose_->SetState(ui::ControlState::kNormal);
    btnClose_->Invalidate();
  }
  if (kind == 1 && IsIdleForRestart()) {
    context_.RestartUpdate(flag == 1, false);
  } else if (kind == 2 && IsIdleForRestart()) {
    context_.RestartUpdateCheck();
  }
}

void MainForm::OnHideWindow() {
  // The settings window takes the system close as a cancel.
  if (ui::Window* settings = FindOpenWindowOfClass(L"SettingForm")) settings->OnHostCloseRequest();
  // Hidden "to the tray" only where the desktop shows the tray: elsewhere
  // a hidden window could never be found again, so it is minimised.
  if (tray_ != nullptr && !tray_->CanHideToTray()) {
    Minimize();
  } else {
    ShowWindow(false, false);
  }
}

void MainForm::OnQuit() {
  // A patch being applied on thread 1 stops at its next piece.
  PatchCancelFlag = true;
  CloseWithResult(0);
}

void MainForm::OnRefresh() {
  UpdateTitles();
  RefreshStartButton();
  if (textVersion_ != nullptr) textVersion_->SetText(os::Utf8ToWide(context_.GetDisplayVersion()));
  if (auto* settings = dynamic_cast<SettingForm*>(FindOpenWindowOfClass(L"SettingForm"))) {
    for (SettingComponents::TabPage* page : settings->pages()) page->Refresh();
  }
}

void MainForm::OnDownloadSpeed(int64_t seconds, int64_t bytesPerSecond) {
  if (IsPreDownloadDownloading()) {
    MainComponents::TabPreDlcDownload* page = ShownPreDownloadDownloadPage();
    if (page == nullptr) return;
    page->remainingSeconds = seconds;
    page->speed = bytesPerSecond;
    page->timeText = FormatHms(seconds);
    page->speedText = FormatSizeText(static_cast<uint64_t>(bytesPerSecond < 0 ? 0 : bytesPerSecond)) + L"/S";
    if (PreDlcPopupForm* popup = page->Popup()) popup->SetTexts(page->timeText, page->speedText);
    return;
  }
  if (btnGame_ == nullptr || tabAssets_ == nullptr) return;
  if (MainComponents::TabAssetDownload* page = ShownAssetDownloadPage()) {
    page->speed = static_cast<double>(bytesPerSecond);
    page->remainingSeconds = static_cast<int32_t>(seconds);
    page->UpdateInfoText();
    page->UpdateSpeedText();
    page->UpdateTimeText();
  }
}

void MainForm::OnDownloadProgress(int64_t total, int64_t done) {
  if (IsPreDownloadDownloading()) {
    if (MainComponents::TabPreDlcDownload* page = ShownPreDownloadDownloadPage()) page->SetProgress(total, done);
    return;
  }
  if (btnGame_ == nullptr || tabAssets_ == nullptr) return;
  MainComponents::TabAssetDownload* page = ShownAssetDownloadPage();
  std::optional<float> value = DownloadProgressValue(total, done);
  if (page == nullptr || !value) return;
  page->totalBytes = total;
  page->doneBytes = done;
  page->UpdateInfoText();
  if (auto* progress = dynamic_cast<ui::Progress*>(page->FindControl(L"progress"))) {
    progress->SetValue(*value);
    progress->Invalidate();
  }
}

void MainForm::OnDownloadPaused(int64_t paused) {
  if (IsPreDownloadDownloading()) {
    if (MainComponents::TabPreDlcDownload* page = ShownPreDownloadDownloadPage()) page->OnPauseChanged(paused);
    return;
  }
  if (btnGame_ == nullptr || tabAssets_ == nullptr) return;
  if (MainComponents::TabAssetDownload* page = ShownAssetDownloadPage()) page->SetPaused(paused);
  // The text id is set without clearing a literal text. A second pause
  // notice keeps the id saved by the first, so resuming restores the id
  // the button had before the pause.
  if (paused == 1) {
    if (btnGame_->GetTextId() != L"STRING_DLC_PAUSED") savedButtonTextId = btnGame_->GetTextId();
    btnGame_->SetTextId(L"STRING_DLC_PAUSED");
  } else if (!savedButtonTextId.empty()) {
    btnGame_->SetTextId(savedButtonTextId);
  }
}

void MainForm::OnResourcesReloaded() {
  UpdateTitles();
  RebuildPosterCarousel();
  RebuildNewsTabs();
  LoadActivityPage();
  RefreshStartButton();
  if (MainComponents::TabPreDlc* page = ShownPreDownloadPage()) page->Refresh(-11);
  RebuildJumpLinks();
}

void MainForm::OnPreDownloadPage(int64_t page, int64_t value) {
  if (tabPreDlc_ == nullptr) return;
  if (page >= 0 && page <= 3) tabPreDlc_->SelectItem(static_cast<int>(page));
  if (MainComponents::TabPreDlc* shown = ShownPreDownloadPage()) shown->Refresh(static_cast<int>(value));
}

void MainForm::OnPeriodicRefresh() {
  if (MainComponents::TabPreDlcDownload* page = ShownPreDownloadDownloadPage()) {
    page->Animate();
    return;
  }
  if (tabPreDlc_ == nullptr) return;
  // The popup belongs to the progress page only: it closes once another
  // page is shown.
  auto* downloadPage =
      dynamic_cast<MainComponents::TabPreDlcDownload*>(tabPreDlc_->GetItemAt(kPreDownloadDownloadPage));
  if (downloadPage != nullptr) downloadPage->ClosePopup();
}

void MainForm::OnGameAskProgress() {
  PreDownloadFigures figures;
  if (MainComponents::TabPreDlcDownload* page = ShownPreDownloadDownloadPage()) {
    figures.downloadPageShown = true;
    figures.total = page->total;
    figures.done = page->done;
  }
  const auto [total, done] = ProgressAnswer(figures);
  context_.PostGameWindowMessage(kMsgPreDownloadProgress, total, done);
}

void MainForm::OnGameAskSpeed() {
  PreDownloadFigures figures;
  if (MainComponents::TabPreDlcDownload* page = ShownPreDownloadDownloadPage()) {
    const StateInfo current = context_.GetCurrentStateInfo();
    figures.downloadPageShown = true;
    figures.updateBusy = current.present && IsBusyStateId(current.id);
    figures.downloadsPaused = DownloadManager::Instance().paused.load();
    figures.pagePaused = page->status < 0;
    figures.remainingSeconds = page->remainingSeconds;
    figures.speed = page->speed;
  }
  const auto [seconds, speed] = SpeedAnswer(figures);
  context_.PostGameWindowMessage(kMsgPreDownloadSpeed, seconds, speed);
}

void MainForm::ApplyLanguageChange() {
  NBASE_CHECK_THREAD(0);
  if (!context_.windowFlags.languageChanged.exchange(false)) return;
  LauncherContext* context = &context_;
  const std::wstring language = os::Utf8ToWide(context_.GetSettings().languageCode);
  nbase::ThreadRegistry::PostTask(kMainThreadId, [context, language] { context->ApplyLanguageSwitch(language); });
}

// ---------------------------------------------------------------------------
// Closing, hiding and exiting.

void MainForm::ConfirmClose() {
  NBASE_CHECK_THREAD(0);
  if (context_.GetSettings().closeToHide || !IsUpdateUnderway()) {
    ShowShutdownOptions();
    return;
  }
  ShowMsgBox(context_, os::kNoWindow, L"STRING_NOTICE", L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", L"STRING_CANCEL",
             L"STRING_CONFIRM", ToWeakCallback([this](int answer) {
               if (answer != 0) ShowShutdownOptions();
             }),
             true);
}

void MainForm::ShowShutdownOptions() {
  NBASE_CHECK_THREAD(0);
  // The first close of a first run asks, once, what the close button
  // should do from now on.
  if (context_.windowFlags.firstRun && context_.windowFlags.firstCloseOptionsPending.exchange(false)) {
    ShowOptionsBox(context_, L"STRING_SHUT_OPTION_NOTICE", L"shutdown_options",
                   {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, L"STRING_CONFIRM",
                   ToWeakCallback([this](int answer) { OnShutdownOptionChosen(answer); }));
    return;
  }
  SendMessage(context_.GetSettings().closeToHide ? kMsgHideWindow : kMsgQuit, 0, 0);
}

void MainForm::OnShutdownOptionChosen(int answer) {
  NBASE_CHECK_THREAD(0);
  LauncherSettings settings = context_.GetSettings();
  settings.closeToHide = answer != 1;
  context_.SetSettings(settings);
  context_.SaveEnvConfig();
  context_.PostMainWindowMessage(kMsgRefresh, 0, 0);
  SendMessage(answer == 1 ? kMsgQuit : kMsgHideWindow, 0, 0);
}

void MainForm::OnClose(int /*result*/) {
  NBASE_CHECK_THREAD(0);
  closed_ = true;
  carouselRunning_->store(false);
  wndTitle_ = nullptr;
  textVersion_ = nullptr;
  textTitleMain_ = nullptr;
  textTitleSub_ = nullptr;
  btnClose_ = nullptr;

  ClearPosterCarousel();
  scrollPages_ = nullptr;
  dotList_ = nullptr;
  btnScrollLeft_ = nullptr;
  btnScrollRight_ = nullptr;

  ClearNewsTabs();
  tabLabels_ = nullptr;
  tabPages_ = nullptr;

  if (btnGame_ != nullptr && tabAssets_ != nullptr) {
    for (size_t i = 0; i < tabAssets_->GetCount(); ++i) {
      if (auto* page = dynamic_cast<MainComponents::TabAsset*>(tabAssets_->GetItemAt(i))) page->ReleaseControls();
    }
    tabAssets_->RemoveAll();
  }
  btnGame_ = nullptr;
  tabAssets_ = nullptr;

  if (tabPreDlc_ != nullptr) {
    for (size_t i = 0; i < tabPreDlc_->GetCount(); ++i) {
      if (auto* page = dynamic_cast<MainComponents::TabPreDlc*>(tabPreDlc_->GetItemAt(i))) page->ReleaseControls();
    }
    tabPreDlc_->RemoveAll();
    tabPreDlc_ = nullptr;
  }

  if (posterFrame_ != nullptr) {
    while (posterFrame_->GetCount() > 0) posterFrame_->Remove(posterFrame_->GetItemAt(posterFrame_->GetCount() - 1));
    posterFrame_ = nullptr;
  }

  // Thread 0's loop ends once the browser views are closed (bounded).
  if (quit_) quit_();
  webview_ = nullptr;
  webviewDebug_ = nullptr;
  webView_ = nullptr;

  if (jumpLinks_ != nullptr) {
    jumpLinks_->RemoveAll();
    jumpLinks_ = nullptr;
  }

  // The menus cleared, the icon removed, the record and its property gone.
  tray_.reset();

  // Messages posted for the main window from now on are dropped, and a
  // second launcher no longer finds this window.
  context_.SetMainWindowTarget(os::kNoWindow, nullptr);
}
