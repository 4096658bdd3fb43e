// The launcher's two long-lived threads and their repeated tasks:
// MainThread, thread 0, runs the UI loop on the process's first thread;
// MiscThread, thread 1, is started by MainThread and runs the engine tick
// every 2 ms (the update states, then the pre-download state, then the
// download pump); RefreshTask asks the main window to refresh every 500 ms.
//
//   MainThread mainThread(LauncherContext::Instance());
//   mainThread.RunThreadLoopOnCurrentThread();  // Init, the loop until the quit, Cleanup
//
// MainThread::Init: the context's Init, id 0 registered, MiscThread started
// and its Init awaited, the skin archive opened, the UI started with the
// settings' language, the channel configuration read, the refresh task
// posted, the main window created. MiscThread::Init: id 1 registered, the
// context's engine side started, the engine tick posted; its first run
// enters the launcher's own update check. The loop of thread 0 ends with the
// quit from the main window's exit or LauncherContext::RequestExit.
// MainThread::Cleanup: the UI shut down, the download manager disabled,
// MiscThread stopped (its Cleanup stops the engine side), "Log.json" written
// with the last numbers, id 0 unregistered, and, when the launcher's update
// staged files, the fonts removed (if staged) and the replace copy started.
//
// Thread rules: MainThread is run on the process's first thread and owns
// MiscThread. EngineTick: Runs on thread 1. RefreshTask: Runs on thread 0. Both
// repeat only while their thread object lives (bound weakly to it). The
// context must outlive both threads.
#pragma once

#include <memory>

#include "core/launcher_context.h"
#include "platform/base/framework_thread.h"

// The repeat periods, in microseconds.
inline constexpr int64_t kEngineTickPeriodUs = 2000;
inline constexpr int64_t kRefreshPeriodUs = 500000;

class MiscThread : public nbase::FrameworkThread {
 public:
  explicit MiscThread(LauncherContext& context);
  ~MiscThread() override;

 private:
  void Init() override;
  void Cleanup() override;

  LauncherContext& context_;
};

class MainThread : public nbase::FrameworkThread {
 public:
  explicit MainThread(LauncherContext& context);
  ~MainThread() override;

 private:
  void Init() override;
  void Cleanup() override;

  LauncherContext& context_;
  std::unique_ptr<MiscThread> miscThread_;
};

// One engine tick, in this fixed order: on the first tick a launcher-mode
// PrepareState becomes the current state; the current state's OnTick; the
// pre-download state's OnTick (the slot read afresh, since the current
// state may have emptied it); the download pump. Retired states are freed
// after each step, once the state code has returned. Runs on thread 1.
void EngineTick(LauncherContext& context);

// Posts kMsgPeriodicRefresh to the main window. Runs on thread 0.
void RefreshTask(LauncherContext& context);
