#include "platform/base/framework_thread.h"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "platform/base/thread_registry.h"

namespace nbase {

namespace {

// Names the calling thread for debuggers and /proc; the kernel keeps at most
// 15 bytes.
void NameCurrentThread(const std::string& name) {
  if (name.empty()) return;
  const std::string shortened = name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortened.c_str());
}

}  // namespace

FrameworkThread::FrameworkThread(std::string name, MessageLoopType loopType)
    : name_(std::move(name)), loopType_(loopType) {}

FrameworkThread::~FrameworkThread() { StopFrameworkThread(); }

bool FrameworkThread::RunThreadLoopOnCurrentThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    running_ = true;
    startPending_ = true;
    initDone_ = false;
    quitRequested_ = false;
  }
  return DoRun();
}

bool FrameworkThread::StartFrameworkThread() {
  // Checked before taking controlMutex_: a Stop on another thread may hold
  // it while waiting for this very thread to end.
  if (IsRunning()) return false;
  std::lock_guard<std::mutex> control(controlMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    running_ = true;
    startPending_ = true;
    initDone_ = false;
    quitRequested_ = false;
  }
  // A previous run that ended by its loop quitting has left its thread
  // behind; it has finished its run and only needs joining.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::thread([this] {
      NameCurrentThread(name_);
      DoRun();
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    startPending_ = false;
    changed_.notify_all();
    return false;
  }
  return true;
}

bool FrameworkThread::WaitForStartEvent() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !startPending_; });
  return initDone_;
}

void FrameworkThread::StopFrameworkThread() {
  {
    std::shared_ptr<MessageLoop> loop;
    bool ownThread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quitRequested_ = true;  // seen by a run whose loop does not exist yet
      loop = loop_;
      ownThread = OnOwnThread();
    }
    if (loop) loop->Quit();
    if (ownThread) return;  // the run ends once the current task returns
  }
  std::lock_guard<std::mutex> control(controlMutex_);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
  }
  if (thread_.joinable()) thread_.join();
}

bool FrameworkThread::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::shared_ptr<MessageLoop> FrameworkThread::message_loop() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loop_;
}

bool FrameworkThread::OnOwnThread() const {
  return running_ && runThread_ == std::this_thread::get_id();
}

bool FrameworkThread::DoRun() {
  std::shared_ptr<MessageLoop> loop = CreateMessageLoop(loopType_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runThread_ = std::this_thread::get_id();
    if (!loop) {
      running_ = false;
      startPending_ = false;
      runThread_ = std::thread::id();
      changed_.notify_all();
      return false;
    }
    loop_ = loop;
    if (quitRequested_) loop->Quit();
  }
  {
    MessageLoop::ScopedCurrent current(loop);
    Init();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      initDone_ = true;
      startPending_ = false;
      changed_.notify_all();
    }
    loop->Run();
    Cleanup();
    // A thread that is gone must not stay reachable by id.
    ThreadRegistry::UnregisterThread();
  }
  // Once running_ is false a waiting Stop may destroy this object, so after
  // the unlock nothing touches it; the loop is released (perhaps destroyed)
  // outside the lock with the locals.
  std::shared_ptr<MessageLoop> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released = std::move(loop_);
    running_ = false;
    runThread_ = std::thread::id();
    changed_.notify_all();
  }
  return true;
}

}  // namespace nbase
