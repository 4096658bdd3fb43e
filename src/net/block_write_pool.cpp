#include "net/block_write_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Jobs a writer runs in one turn before the next writer's turn.
constexpr size_t kJobsPerTurn = 8;
// Bytes a writer hashes from the disk in one turn.
constexpr size_t kHashPerTurn = 4 * BlockWritePool::kBlockBytes;
constexpr auto kEnabledCheck = std::chrono::milliseconds(50);

size_t DefaultThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  // Thread 1 keeps a processor to itself; a few files are hashed at once.
  return std::clamp<size_t>(processors > 1 ? processors - 1 : 1, 1, 4);
}

}  // namespace

BlockWritePool::BlockWritePool(size_t threads) : threadCount_(threads > 0 ? threads : DefaultThreads()) {}

BlockWritePool::~BlockWritePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::vector<char> BlockWritePool::Take(const std::atomic<bool>& enabled) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!freeBlocks_.empty()) {
      std::vector<char> block = std::move(freeBlocks_.back());
      freeBlocks_.pop_back();
      return block;
    }
    if (blocksMade_ < kBlocks) {
      ++blocksMade_;
      lock.unlock();
      return std::vector<char>(kBlockBytes);
    }
    if (!enabled) return std::vector<char>();
    freed_.wait_for(lock, kEnabledCheck);
  }
}

void BlockWritePool::Give(std::vector<char> block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    GiveLocked(std::move(block));
  }
  freed_.notify_one();
}

void BlockWritePool::GiveLocked(std::vector<char> block) {
  // Only the pool's own blocks come back; anything else is let go.
  if (block.size() == kBlockBytes) freeBlocks_.push_back(std::move(block));
}

std::vector<WriterEvent> BlockWritePool::TakeEvents() {
  std::vector<WriterEvent> events;
  std::lock_guard<std::mutex> lock(mutex_);
  events.swap(events_);
  return events;
}

bool BlockWritePool::HasWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !events_.empty() || running_ > 0 || TurnsWaitingLocked() > 0;
}

void BlockWritePool::WaitUntilStopped(const std::vector<const BlockWriter*>& writers) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++idleWaiters_;
  idle_.wait(lock, [&writers] {
    for (const BlockWriter* writer : writers) {
      if (writer->writeRunning_ || writer->hashRunning_) return false;
    }
    return true;
  });
  --idleWaiters_;
}

void BlockWritePool::Submit(const std::shared_ptr<BlockWriter>& writer, BlockWriter::Job job) {
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writer->cancelled_) {
      GiveLocked(std::move(job.block));
    } else {
      writer->jobs_.push_back(std::move(job));
      queued = ScheduleLocked(writer, false);
    }
  }
  // A turn that waits or runs already takes the job with it: no thread is
  // woken for it.
  if (queued) work_.notify_one();
}

void BlockWritePool::Wake(const std::shared_ptr<BlockWriter>& writer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writer->cancelled_) return;
    if (!ScheduleLocked(writer, true)) return;
  }
  work_.notify_one();
}

void BlockWritePool::CancelWriter(BlockWriter* writer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writer->cancelled_ = true;
    for (BlockWriter::Job& job : writer->jobs_) GiveLocked(std::move(job.block));
    writer->jobs_.clear();
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [writer](const WriterEvent& event) { return event.writer.get() == writer; }),
                  events_.end());
  }
  freed_.notify_all();
  idle_.notify_all();
}

void BlockWritePool::StartThreadsLocked() {
  if (!threads_.empty() || stopping_) return;
  for (size_t i = 0; i < threadCount_; ++i) threads_.emplace_back(&BlockWritePool::Run, this);
}

bool BlockWritePool::ScheduleLocked(const std::shared_ptr<BlockWriter>& writer, bool hashing) {
  StartThreadsLocked();
  bool& queued = hashing ? writer->hashQueued_ : writer->writeQueued_;
  const bool running = hashing ? writer->hashRunning_ : writer->writeRunning_;
  if (queued || running) return false;
  queued = true;
  (hashing ? hashTurns_ : writeTurns_).push_back(writer);
  return true;
}

size_t BlockWritePool::TurnsWaitingLocked() const { return writeTurns_.size() + hashTurns_.size(); }

void BlockWritePool::Run() {
  std::vector<char> scratch(kBlockBytes);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || TurnsWaitingLocked() > 0; });
    if (stopping_) return;
    // Writing turns first: they give thread 1 its blocks back, while the
    // bytes to hash wait in the page cache.
    const bool hashing = writeTurns_.empty();
    std::deque<std::shared_ptr<BlockWriter>>& turns = hashing ? hashTurns_ : writeTurns_;
    const Turn turn{std::move(turns.front()), hashing};
    turns.pop_front();
    BlockWriter& writer = *turn.writer;
    bool& queued = turn.hashing ? writer.hashQueued_ : writer.writeQueued_;
    bool& running = turn.hashing ? writer.hashRunning_ : writer.writeRunning_;
    queued = false;
    if (writer.cancelled_) continue;
    running = true;
    ++running_;
    std::deque<BlockWriter::Job> jobs;
    while (!turn.hashing && !writer.jobs_.empty() && jobs.size() < kJobsPerTurn) {
      jobs.push_back(std::move(writer.jobs_.front()));
      writer.jobs_.pop_front();
    }
    lock.unlock();

    std::vector<WriterEvent> events;
    std::vector<std::vector<char>> freed;
    if (turn.hashing) {
      writer.RunHash(kHashPerTurn, &scratch, &events);
    } else {
      writer.RunJobs(&jobs, &events, &freed);
    }
    // Asked before the lock is taken again: the writer's own lock is never
    // taken while the pool's is held by a thread that waits for it.
    const bool wantsHash = writer.WantsHash();

    lock.lock();
    running = false;
    --running_;
    for (std::vector<char>& block : freed) GiveLocked(std::move(block));
    if (!writer.cancelled_) {
      for (WriterEvent& event : events) events_.push_back(std::move(event));
      if (!writer.jobs_.empty()) ScheduleLocked(turn.writer, false);
      if (wantsHash) ScheduleLocked(turn.writer, true);
    }
    // Only those who wait are woken: thread 1 for a block (Take), a caller
    // of WaitUntilStopped, one more thread for a turn that waits (this one
    // takes the next itself).
    if (!freed.empty()) freed_.notify_one();
    if (idleWaiters_ > 0) idle_.notify_all();
    if (TurnsWaitingLocked() > 1) work_.notify_one();
  }
}
