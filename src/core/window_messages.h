// The numbers of the launcher's private window messages: those the
// subsystems send to the main window and those of the protocol with the
// game client. wParam and lParam carry integers only.
//
//   LauncherContext::Instance().PostMainWindowMessage(kMsgDownloadProgress, total, done);
#pragma once

#include <cstdint>

#include "platform/ui/window_list.h"

// To the main window.
inline constexpr uint32_t kMsgTrayIcon = 2025;            // icon id, mouse message
inline constexpr uint32_t kMsgShowWindow = 2026;          // 0, 1 or 2; with 1: start the game
inline constexpr uint32_t kMsgHideWindow = 2027;
inline constexpr uint32_t kMsgQuit = 2028;
inline constexpr uint32_t kMsgRequestText = 2125;         // accepted only, never sent
inline constexpr uint32_t kMsgRefresh = 2126;
inline constexpr uint32_t kMsgCheckProgress = 2127;       // 0, percentage
inline constexpr uint32_t kMsgDownloadSpeed = 2128;       // remaining seconds, bytes per second
inline constexpr uint32_t kMsgDownloadProgress = 2129;    // bytes in total, bytes done
inline constexpr uint32_t kMsgDownloadPaused = 2130;      // 0, 1 paused / 0 running
inline constexpr uint32_t kMsgResourcesReloaded = 2225;
inline constexpr uint32_t kMsgRebuildPages = 2226;
inline constexpr uint32_t kMsgRefreshStartButton = 2325;
inline constexpr uint32_t kMsgPreDownloadPage = 2326;     // page, refresh code
inline constexpr uint32_t kMsgPeriodicRefresh = 2425;
// The kit's notice to its windows of a change of the window list (3025),
// defined with the list.
using ui::kMsgWindowListChanged;

// The game-client protocol.
inline constexpr uint32_t kMsgGameRegister = 2525;        // any, the game window's handle
inline constexpr uint32_t kMsgGameAskPreDownload = 2526;
inline constexpr uint32_t kMsgPreDownloadStatus = 2527;   // 0, status 0..4
inline constexpr uint32_t kMsgGameAskProgress = 2528;
inline constexpr uint32_t kMsgPreDownloadProgress = 2529; // bytes in total, bytes done
inline constexpr uint32_t kMsgGameAskSpeed = 2530;
inline constexpr uint32_t kMsgPreDownloadSpeed = 2531;    // remaining seconds, bytes per second
inline constexpr uint32_t kMsgEcho = 2532;
