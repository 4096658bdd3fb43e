// The download manager's write pool: a few threads on which the blocks of
// downloaded files are written, flushed and hashed (block_writer.h), and
// the fixed set of block buffers that carry the received bytes to them, so
// that the thread driving the transfers (thread 1) only copies bytes and
// never waits for the disk or the digest.
//
//   BlockWritePool pool;
//   auto writer = std::make_shared<BlockWriter>(&pool, ...);   // one per file
//   ... writer->Append(...), writer->Hand(...) on thread 1 ...
//   for (WriterEvent& event : pool.TakeEvents()) { ... }       // every pump call
//   writer->Cancel();
//   pool.WaitUntilStopped({writer.get()});                     // before the file is used again
//
// A writer's writing turn runs on at most one thread at a time, so a file's
// blocks are written in the order they were handed over; its hashing turn
// runs beside it on another thread, and different files run side by side.
// Work is done in turns of a few blocks or a few MiB of hashing, each turn
// going to the back of its queue, so no file holds the others up; writing
// turns go before hashing turns, since thread 1 waits for their blocks.
//
// Memory: at most kBlocks blocks of kBlockBytes exist; when all are in use,
// Take waits for one to come back (the disk is slower than the network).
// Each thread has one read-back buffer of kBlockBytes.
//
// Thread rules: Take, Give, TakeEvents, HasWork and WaitUntilStopped run on
// thread 1 (any single thread); the pool's threads start with the first
// work and end with the pool. REQUIRES: every writer is cancelled or done
// before the pool is destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/block_writer.h"

class BlockWritePool {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;
  static constexpr size_t kBlocks = 32;

  // `threads` 0: a small number from the machine's processors.
  explicit BlockWritePool(size_t threads = 0);
  // Ends the threads.
  ~BlockWritePool();
  BlockWritePool(const BlockWritePool&) = delete;
  BlockWritePool& operator=(const BlockWritePool&) = delete;

  // A free block of kBlockBytes; waits while all are in use. Empty when
  // `enabled` turned false while it waited.
  std::vector<char> Take(const std::atomic<bool>& enabled);
  // A block back to the free set.
  void Give(std::vector<char> block);

  // What the writers reported since the last call, in order; reports of
  // cancelled writers are left out.
  std::vector<WriterEvent> TakeEvents();
  // Whether a writer has work queued or running, or a report waits.
  bool HasWork();
  // Waits until none of the (cancelled) `writers` runs any more.
  void WaitUntilStopped(const std::vector<const BlockWriter*>& writers);

 private:
  friend class BlockWriter;

  // Appends `job` to the writer's jobs and sees that a thread runs it.
  void Submit(const std::shared_ptr<BlockWriter>& writer, BlockWriter::Job job);
  // The writer has bytes to hash: sees that a thread runs its hashing turn.
  void Wake(const std::shared_ptr<BlockWriter>& writer);
  // Drops the writer's queued jobs and reports. Called by BlockWriter::Cancel.
  void CancelWriter(BlockWriter* writer);
  // One turn of a writer, taken from its queue.
  struct Turn {
    std::shared_ptr<BlockWriter> writer;
    bool hashing = false;
  };
  // Queues the writer's writing or hashing turn unless it waits or runs;
  // true when it was queued now. REQUIRES: mutex_ held.
  bool ScheduleLocked(const std::shared_ptr<BlockWriter>& writer, bool hashing);
  // REQUIRES: mutex_ held.
  size_t TurnsWaitingLocked() const;
  // Starts the threads with the first work. REQUIRES: mutex_ held.
  void StartThreadsLocked();
  void GiveLocked(std::vector<char> block);
  void Run();

  const size_t threadCount_;
  std::mutex mutex_;
  std::condition_variable work_;   // a writer waits to run, or stopping
  std::condition_variable freed_;  // a block came back
  std::condition_variable idle_;   // a writer stopped running
  // The turns waiting for a thread, each kind in the order it was queued.
  std::deque<std::shared_ptr<BlockWriter>> writeTurns_;
  std::deque<std::shared_ptr<BlockWriter>> hashTurns_;
  std::vector<std::vector<char>> freeBlocks_;
  size_t blocksMade_ = 0;
  size_t running_ = 0;
  size_t idleWaiters_ = 0;  // callers in WaitUntilStopped
  std::vector<WriterEvent> events_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};
