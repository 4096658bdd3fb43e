// MainForm, the launcher's one top-level window (class "Launcher"): the
// title and version, the web view or its placeholder, the pre-download and
// asset pages, the start button and the tray icon; every message the
// engine, the tray and the game client send to the main window arrives in
// its HandleWindowMessage; its close hides it to the tray or ends the
// launcher.
//
//   auto* form = new MainForm(LauncherContext::Instance());   // deletes itself once closed
//   form->Create(nullptr, L"Launcher");
//   form->CenterWindow();
//   form->ShowWindow(true, true);
//   context.PostMainWindowMessage(kMsgRefresh, 0, 0);          // from any thread
//
// What it promises beyond the messages' own meaning:
// - A control the skin lacks disables only what needs it; no handler ever
//   uses a missing control. Without `tab_predlc` the game client's
//   questions are answered (0, 0).
// - The poster carousel's timer runs on thread 0 and ends in OnClose.
// - After OnClose no message reaches the window's handler: the context
//   holds no main window any more, and what was posted to the window is
//   dropped with it.
// - The launcher ends once the window is gone and the browser views have
//   closed, or a short bound has passed (kBrowserCloseBound).
//
// Thread rules: Runs on thread 0, like every kit window. The context is read
// through its accessors; engine work is only asked for through its
// requests, which post to thread 1.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/launcher_context.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/window.h"

class TrayIcon;
namespace nim_comp {
class CefControl;
}  // namespace nim_comp
namespace MainComponents {
class TabAssetDownload;
class TabPreDlc;
class TabPreDlcDownload;
}  // namespace MainComponents

// How long the launcher waits at its end for the browser views to close.
inline constexpr std::chrono::milliseconds kBrowserCloseBound{2000};
// The poster carousel's period, in microseconds.
inline constexpr int64_t kCarouselPeriodUs = 2000000;

class MainForm : public ui::WindowImplBase {
 public:
  explicit MainForm(LauncherContext& context);
  ~MainForm() override;

  // --- The kit's operations. ---
  std::wstring GetWindowClassName() const override { return L"Launcher"; }
  std::wstring GetSkinFolder() override { return L"main"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void InitWindow() override;
  std::unique_ptr<ui::Control> CreateControl(std::wstring_view className) override;
  int64_t HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam, bool& handled) override;
  // The system close goes to ConfirmClose; other commands to the kit.
  bool OnSysCommand(int64_t command) override;
  void OnClose(int result) override;

  // --- Closing, hiding and exiting. ---
  // The close button and the system close: with closeToHide the shutdown
  // options at once; otherwise, while an update is under way, a
  // confirmation first.
  void ConfirmClose();
  // The first close of a first run asks once how the close button should
  // work; otherwise kMsgHideWindow with closeToHide, else kMsgQuit.
  void ShowShutdownOptions();
  // The answer of the shutdown options: 1 exits, any other hides; the
  // choice is saved as closeToHide.
  void OnShutdownOptionChosen(int answer);

  // Clicks bubbled to the root: the settings button and the close button.
  bool OnClick(const ui::EventArgs& event);

  // The four pre-download pages in `tab_predlc`, page 0 selected.
  void InitPreDownloadPages();
  // kMsgWindowListChanged: a language change of the settings takes effect.
  void ApplyLanguageChange();

  // --- What the handlers decide from the engine's state. ---
  // No current state, or a game-mode state outside the ids 1 to 6.
  bool IsIdleForRestart() const;
  // The pre-download state exists and is in its file step.
  bool IsPreDownloadDownloading() const;
  // A launcher-mode state, a game-mode state with an id from 1 to 6, or a
  // pre-download state.
  bool IsUpdateUnderway() const;

  // --- Operations of the start button, the news and links, the asset
  // pages and the settings window, which their own code provides (see the
  // files named after them). ---
  void RefreshStartButton();
  bool OnClickStartGame(const ui::EventArgs& event);
  void OnSettingsClosed(bool autoUpdateMayStart, int result);
  // The titles (main_form_news.cpp): `wnd_title` by its text id, the
  // game's display version, the channel's two titles.
  void InitTitleLabels();
  void UpdateTitles();
  // The poster carousel over the context's posters: a page and a dot per
  // poster, stepped by the timer, by the dots and by the scroll buttons
  // (main_form_news.cpp). A choice of the player pauses the stepping for
  // kCarouselPauseTicks ticks.
  void InitPosterCarousel();
  void RebuildPosterCarousel();
  void ClearPosterCarousel();
  // Shows poster `index` (nothing for an index outside the pages), its dot
  // filled and the scroll buttons enabled where they can move.
  void ShowPosterPage(int index, bool animate);
  void ShowNextPoster();
  // A dot chosen: through `dot_list`'s selection or a press on a dot.
  bool OnPosterDotEvent(const ui::EventArgs& event);
  bool OnScrollLeftClick(const ui::EventArgs& event);
  bool OnScrollRightClick(const ui::EventArgs& event);
  // The news tabs over the context's news: a label and a page of its last
  // entries per tab (main_form_news.cpp).
  void InitNewsTabs();
  void RebuildNewsTabs();
  void ClearNewsTabs();
  void SelectNewsTab(int index);
  bool OnNewsTabEvent(const ui::EventArgs& event);
  // The activity page in the web view (main_form_web.cpp).
  void InitWebView();
  void LoadActivityPage();
  void OnWebLoadStart();
  bool OnWebNewWindow(const std::wstring& url);
  // The link buttons of the channel configuration in `jump_links`
  // (main_form_news.cpp).
  void RebuildJumpLinks();
  bool OnJumpLinkClick(const ui::EventArgs& event);
  void InitAssetPages();
  void ShowCheckProgress(int64_t countPair, int64_t percent);

  // The carousel's tick (thread 0, every 2 s while the window lives): the
  // next poster unless a manual choice paused the carousel for a while.
  void OnCarouselTimer();

  // What ends the launcher once the window has closed (the last step of
  // OnClose); by default thread 0's loop quits once the browser views are
  // closed. Tests put their own.
  void SetQuitAction(std::function<void()> quit) { quit_ = std::move(quit); }

  LauncherContext& context() const { return context_; }
  // The pre-download page shown, null without `tab_predlc` or a page.
  MainComponents::TabPreDlc* ShownPreDownloadPage() const;
  // The asset page shown when it is the download page, else null.
  MainComponents::TabAssetDownload* ShownAssetDownloadPage() const;
  // Page 2 of `tab_predlc` when it is the page shown, else null.
  MainComponents::TabPreDlcDownload* ShownPreDownloadDownloadPage() const;

  // Fields of the carousel (shared with its timer) and the start button.
  int currentPoster = -1;
  std::atomic<int> carouselPause{-1};
  std::wstring savedButtonTextId;

 private:
  void OnCopyData(int64_t lParam);
  void OnShowWindow(int64_t kind, int64_t flag);
  void OnHideWindow();
  void OnQuit();
  void OnRefresh();
  void OnDownloadSpeed(int64_t seconds, int64_t bytesPerSecond);
  void OnDownloadProgress(int64_t total, int64_t done);
  void OnDownloadPaused(int64_t paused);
  void OnResourcesReloaded();
  void OnPreDownloadPage(int64_t page, int64_t value);
  void OnPeriodicRefresh();
  void OnGameAskProgress();
  void OnGameAskSpeed();
  void OpenSettings();
  void StartCarouselTimer();
  void SetIconFromResource();

  LauncherContext& context_;
  std::function<void()> quit_;
  // Set by OnClose: the handler does nothing any more.
  bool closed_ = false;
  // The carousel timer's run: cleared by OnClose, so a tick already queued
  // does nothing.
  std::shared_ptr<std::atomic<bool>> carouselRunning_;

  // Skin controls; the kit owns them. Null when the skin lacks one.
  ui::Label* wndTitle_ = nullptr;
  ui::Label* textVersion_ = nullptr;
  ui::Label* textTitleMain_ = nullptr;
  ui::Label* textTitleSub_ = nullptr;
  ui::Button* btnClose_ = nullptr;
  ui::ListBox* scrollPages_ = nullptr;
  ui::ListBox* dotList_ = nullptr;
  ui::Button* btnScrollLeft_ = nullptr;
  ui::Button* btnScrollRight_ = nullptr;
  ui::ListBox* tabLabels_ = nullptr;
  ui::TabBox* tabPages_ = nullptr;
  ui::Button* btnGame_ = nullptr;
  ui::TabBox* tabAssets_ = nullptr;
  ui::Box* posterFrame_ = nullptr;
  ui::Control* webview_ = nullptr;
  ui::Control* webviewDebug_ = nullptr;
  // `webview` when it is a web view (the engine runs), else null.
  nim_comp::CefControl* webView_ = nullptr;
  ui::TabBox* tabPreDlc_ = nullptr;
  ui::HBox* jumpLinks_ = nullptr;

  // The tray icon, its menu and the balloons; set up on the GTK host only.
  std::unique_ptr<TrayIcon> tray_;
};
