// Connects the download layer to the launcher core at start-up: the core's
// engine hooks (init, pump, disable, shutdown and the pause toggle of the
// download manager) and its speed-limit hook are pointed at the process's
// DownloadManager.
//
//   // process entry, once, before any thread starts:
//   InstallNetHooks();
//
// The core then calls DownloadManager::Instance().Init() when thread 1
// starts, .Pump() as the last step of every engine tick, .Disable() from
// thread 0's clean-up before it stops thread 1, and .Shutdown() when
// thread 1 ends; a settings change reaches .UpdateSpeedLimit(mode).
//
// Thread rules: call before the launcher's threads start.
#pragma once

void InstallNetHooks();
