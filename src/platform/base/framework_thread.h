// A named thread that runs a task loop, with an initialisation step before
// the loop and a clean-up step after it, both on the thread itself. Derive
// and override Init and Cleanup; register the thread's id in Init.
//
//   class EngineThread : public nbase::FrameworkThread {
//    public:
//     EngineThread() : FrameworkThread("MiscThread", nbase::MessageLoopType::kDefault) {}
//    private:
//     void Init() override { nbase::ThreadRegistry::RegisterThread(1); }
//     void Cleanup() override { nbase::ThreadRegistry::UnregisterThread(); }
//   };
//   EngineThread engine;
//   if (engine.StartFrameworkThread()) engine.WaitForStartEvent();  // Init has run
//   ...
//   engine.StopFrameworkThread();  // Cleanup has run on the engine thread
//
// A run is: create the loop of the thread's type, make it the thread's
// current loop, Init, signal the start event, run the loop until it quits,
// Cleanup, and remove a registration the thread still holds. The thread
// object derives from SupportWeakCallback, so tasks posted to the thread can
// be bound weakly to it.
//
// Threads: StartFrameworkThread, WaitForStartEvent, StopFrameworkThread,
// IsRunning and message_loop may be called from any thread.
// StopFrameworkThread on the framework thread itself (from a task, Init or
// Cleanup) only tells the loop to quit. REQUIRES: the thread has been
// stopped before the object is destroyed (the destructor stops it, but by
// then a derived class's Cleanup can no longer run), and the object is not
// destroyed on its own thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/message_loop.h"
#include "platform/base/message_loop_factory.h"
#include "platform/base/support_weak_callback.h"

namespace nbase {

class FrameworkThread : public SupportWeakCallback {
 public:
  explicit FrameworkThread(std::string name, MessageLoopType loopType = MessageLoopType::kDefault);
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;
  ~FrameworkThread() override;

  // Makes the calling thread the framework thread and does a run on it;
  // returns when the loop has quit and Cleanup has run. False, with no Init
  // or Cleanup, when the thread is already running or no loop could be made.
  bool RunThreadLoopOnCurrentThread();

  // Starts a new OS thread that does a run. False when the thread is already
  // running or the OS thread cannot be created.
  bool StartFrameworkThread();

  // Waits without time limit until the current start has signalled its start
  // event. True when Init has run on the thread; false when the start failed
  // or nothing was started.
  bool WaitForStartEvent();

  // Tells the loop to quit (also before it exists) and waits until the run
  // has ended, Cleanup included.
  void StopFrameworkThread();

  // True from a successful start until the run has ended.
  bool IsRunning() const;

  // The loop of the running thread; null before the loop is made and after
  // the run has ended.
  std::shared_ptr<MessageLoop> message_loop() const;

  const std::string& thread_name() const { return name_; }
  MessageLoopType loop_type() const { return loopType_; }

 protected:
  // Runs on the framework thread before its loop, with MessageLoop::Current
  // set; the start event is signalled when it returns.
  virtual void Init() {}
  // Runs on the framework thread after its loop has quit.
  virtual void Cleanup() {}

 private:
  // The body of a run, on the framework thread; false when no loop was made.
  bool DoRun();
  bool OnOwnThread() const;  // REQUIRES: mutex_

  const std::string name_;
  const MessageLoopType loopType_;

  // Serialises Start and Stop, so one joins while the other waits.
  std::mutex controlMutex_;
  std::thread thread_;  // guarded by controlMutex_

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<MessageLoop> loop_;  // guarded by mutex_
  std::thread::id runThread_;         // guarded by mutex_
  bool running_ = false;               // guarded by mutex_
  bool startPending_ = false;         // guarded by mutex_; the start event is unsignalled
  bool initDone_ = false;             // guarded by mutex_
  bool quitRequested_ = false;        // guarded by mutex_
};

}  // namespace nbase
