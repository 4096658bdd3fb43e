// Test support for the download manager: a thread 0 that records the
// messages posted to the main window, a hand-set clock, the pump loop of
// the engine tick, and access to the manager's internal state.
//
//   ScratchFolder scratch;
//   CurrentDirectoryGuard inside(scratch.path());     // "./save" lives here
//   MainWindowRecorder window(&context);              // thread 0
//   DownloadManager manager(&context);
//   manager.Init();
//   ... manager.DownloadFile(...) ...
//   PumpUntil(manager, [&] { return done; });
//   window.Flush();
//   EXPECT_EQ(window.Count(kMsgDownloadProgress), 2u);
//
// Thread rules: used from the test's own thread, which drives the manager
// as thread 1 would, inside a nbase::ScopedThreadRoleForTests for thread 1.
// Header-only so that it never becomes part of a product library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "net/download_manager.h"
#include "platform/base/framework_thread.h"
#include "platform/base/thread_registry.h"
#include "platform/base/waitable_event.h"

// One message as the main window got it.
struct RecordedMessage {
  uint32_t message = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
};

// A framework thread registered as thread id `id` (0 or 1), on which tests
// run work with Run.
class TestFrameworkThread : public nbase::FrameworkThread {
 public:
  explicit TestFrameworkThread(int id) : FrameworkThread("TestThread" + std::to_string(id)), id_(id) {
    EXPECT_TRUE(StartFrameworkThread());
    EXPECT_TRUE(WaitForStartEvent());
  }
  ~TestFrameworkThread() override { StopFrameworkThread(); }

  // Runs `work` on the thread and waits for it.
  void Run(const std::function<void()>& work) {
    nbase::WaitableEvent done;
    ASSERT_TRUE(nbase::ThreadRegistry::PostTask(id_, [&] {
      work();
      done.Signal();
    }));
    ASSERT_TRUE(done.TimedWait(std::chrono::seconds(30)));
  }

 private:
  void Init() override { EXPECT_TRUE(nbase::ThreadRegistry::RegisterThread(id_)); }
  void Cleanup() override { nbase::ThreadRegistry::UnregisterThread(); }

  const int id_;
};

// Thread 0 with a main window that records what it is sent.
class MainWindowRecorder {
 public:
  explicit MainWindowRecorder(LauncherContext* context) : context_(context), thread_(0) {
    thread_.Run([this] {
      context_->SetMainWindowTarget(1, [this](uint32_t message, int64_t wParam, int64_t lParam) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(RecordedMessage{message, wParam, lParam});
      });
    });
  }
  ~MainWindowRecorder() {
    thread_.Run([this] { context_->SetMainWindowTarget(os::kNoWindow, nullptr); });
  }

  // Waits until everything posted before the call has been delivered.
  void Flush() { thread_.Run([] {}); }

  std::vector<RecordedMessage> Messages(uint32_t message) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : messages_) {
      if (m.message == message) found.push_back(m);
    }
    return found;
  }
  size_t Count(uint32_t message) const { return Messages(message).size(); }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

 private:
  LauncherContext* const context_;
  mutable std::mutex mutex_;
  std::vector<RecordedMessage> messages_;
  TestFrameworkThread thread_;
};

// A clock the test sets by hand.
class ManualClock {
 public:
  std::function<uint32_t()> AsFunction() {
    return [this] { return now_.load(); };
  }
  void Set(uint32_t ms) { now_ = ms; }
  void Advance(uint32_t ms) { now_ += ms; }
  uint32_t now() const { return now_; }

 private:
  std::atomic<uint32_t> now_{100000};
};

// Pumps the manager as the engine tick does (every 2 ms at most) until
// `done` holds or `timeout` passes; true when it held.
inline bool PumpUntil(DownloadManager& manager, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    manager.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What a done callback got.
struct DoneRecord {
  int32_t userValue = 0;
  int32_t code = 0;
  std::string name;
  std::string message;
};

// Collects done callbacks.
class DoneRecorder {
 public:
  DownloadDoneCallback Callback() {
    return [this](int32_t userValue, int32_t code, std::string name, std::string message) {
      records_.push_back(DoneRecord{userValue, code, std::move(name), std::move(message)});
    };
  }
  const std::vector<DoneRecord>& records() const { return records_; }
  size_t size() const { return records_.size(); }

 private:
  std::vector<DoneRecord> records_;
};

// The manager's internal state, for tests.
class DownloadManagerTestAccess {
 public:
  static uint32_t tick(const DownloadManager& m) { return m.transfers_.currentTick_; }
  static void SetTick(DownloadManager& m, uint32_t tick) { m.transfers_.currentTick_ = tick; }
  static size_t PendingCount(const DownloadManager& m) { return m.transfers_.pendingTasks_.size(); }
  static size_t RunningCount(DownloadManager& m) { return static_cast<size_t>(m.transfers_.RunningCount()); }
  static size_t PoolSize(const DownloadManager& m) { return m.transfers_.handlePool_.size(); }
  static std::vector<DownloadRange> FileRanges(const DownloadManager& m, const std::string& path) {
    auto it = m.transfers_.files_.find(path);
    return it == m.transfers_.files_.end() ? std::vector<DownloadRange>() : it->second.ranges;
  }
  static size_t FileRangeCount(const DownloadManager& m) { return m.transfers_.files_.size(); }
  static void CountBytes(DownloadManager& m, int64_t delta) { m.transfers_.CountBytes(delta); }
  static size_t SampleCount(const DownloadManager& m) { return m.meter_.samples_.size(); }
  static int64_t SampledBytes(const DownloadManager& m) { return m.meter_.sampledBytes_; }
  static void SetSampledBytes(DownloadManager& m, int64_t bytes) { m.meter_.sampledBytes_ = bytes; }
  static void SetCurrentSpeed(DownloadManager& m, int64_t speed) { m.meter_.current_ = speed; }
  static void SetLastProgressPath(DownloadManager& m, const std::string& path) { m.transfers_.progressPath_ = path; }
  // Fills the running list with `count` tasks that hold no transfer, so that
  // the speed computation sees that many transfers.
  static void AddIdleRunningTasks(DownloadManager& m, size_t count) {
    std::lock_guard<std::recursive_mutex> lock(m.transfers_.runningLock_);
    for (size_t i = 0; i < count; ++i) {
      auto task = std::make_unique<DownloadTask>();
      task->transfers = &m.transfers_;
      m.transfers_.runningTasks_.push_back(std::move(task));
    }
  }
  static void ClearRunningTasks(DownloadManager& m) {
    std::lock_guard<std::recursive_mutex> lock(m.transfers_.runningLock_);
    m.transfers_.runningTasks_.clear();
  }
  // The speed cap of the given running task's transfer, as the manager last
  // set it (read back from the task's handle is not possible; the tests use
  // the cap the manager computes).
  static int64_t SpeedCap(const DownloadManager& m, DownloadMode mode) { return m.transfers_.SpeedCap(mode); }
  // The queued reports, by URL, and their removal. Thread 1.
  static std::map<std::string, std::deque<std::string>> QueuedReports(const DownloadManager& m) {
    return m.reportQueue_.queued_;
  }
  static void ClearQueuedReports(DownloadManager& m) { m.reportQueue_.Clear(); }
  // The probes and fetches (blocking_requests.h).
  static BlockingRequests& Requests(DownloadManager& m) { return m.requests_; }
};
