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

FrameworkThread::FrameworkThread(std::string name, MessageLoopType loop_type)
    : name_(std::move(name)), loop_type_(loop_type) {}

FrameworkThread::~FrameworkThread() { StopFrameworkThread(); }

bool FrameworkThread::RunThreadLoopOnCurrentThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    running_ = true;
    start_pending_ = true;
    init_done_ = false;
    quit_requested_ = false;
  }
  return DoRun();
}

bool FrameworkThread::StartFrameworkThread() {
  // Checked before taking control_mutex_: a Stop on another thread may hold
  // it while waiting for this very thread to end.
  if (IsRunning()) return false;
  std::lock_guard<std::mutex> control(control_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    running_ = true;
    start_pending_ = true;
    init_done_ = false;
    quit_requested_ = false;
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
    start_pending_ = false;
    changed_.notify_all();
    return false;
  }
  return true;
}

bool FrameworkThread::WaitForStartEvent() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !start_pending_; });
  return init_done_;
}

void FrameworkThread::StopFrameworkThread() {
  {
    std::shared_ptr<MessageLoop> loop;
    bool own_thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_requested_ = true;  // seen by a run whose loop does not exist yet
      loop = loop_;
      own_thread = OnOwnThread();
    }
    if (loop) loop->Quit();
    if (own_thread) return;  // the run ends once the current task returns
  }
  std::lock_guard<std::mutex> control(control_mutex_);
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
  return running_ && run_thread_ == std::this_thread::get_id();
}

bool FrameworkThread::DoRun() {
  std::shared_ptr<MessageLoop> loop = CreateMessageLoop(loop_type_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run_thread_ = std::this_thread::get_id();
    if (!loop) {
      running_ = false;
      start_pending_ = false;
      run_thread_ = std::thread::id();
      changed_.notify_all();
      return false;
    }
    loop_ = loop;
    if (quit_requested_) loop->Quit();
  }
  {
    MessageLoop::ScopedCurrent current(loop);
    Init();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      init_done_ = true;
      start_pending_ = false;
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
    run_thread_ = std::thread::id();
    changed_.notify_all();
  }
  return true;
}

}  // namespace nbase
