// One downloaded file on its way to the disk. The transfers hand it the
// received bytes of each range; it carries them in blocks to the threads of
// the write pool (block_write_pool.h), where one turn at a time writes them
// at their positions and flushes them before the resume record claims them,
// and, beside it, one turn at a time hashes the file's bytes in order as
// they are written (read back while the page cache holds them), so that
// the file's MD5 is known soon after its last byte is in. Bytes a resumed
// file already holds are hashed once, ahead of the new ones.
//
//   auto writer = std::make_shared<BlockWriter>(&pool, &trace, name, path, md5, size, cut, open);
//   writer->Start();                                      // thread 1, once
//   if (!writer->Open(&error)) ...                        // at a task's start
//   writer->Restart(task.rangeIndex, task.nextPosition);  // a transfer (re)starts
//   writer->Append(task.rangeIndex, position, data, n, enabled);
//   writer->Hand(task.rangeIndex, /*flush=*/true);        // once a second, and at the range's end
//   ... later, among pool.TakeEvents(): kRangeDone, kRangeFailed, kFileDone ...
//
// What it promises:
// - A range is reported done (kRangeDone) only once every byte of it is
//   written and flushed, and the record says so.
// - The resume record never claims a byte that was not flushed first; it
//   is rewritten after each flush, listing every range of the file with the
//   next byte still to be made durable ("begin", one past "end" when done).
// - A failed write or flush fails the range (kRangeFailed) with the
//   position from which it must be fetched again: the last one flushed. A
//   failed flush fails every range with bytes it should have made durable.
//   Blocks of a failed range are dropped until it is restarted.
// - kFileDone comes once, after every range is done, with the MD5 of the
//   bytes as written ("" when the file has no expected MD5, or when reading
//   back failed: a digest of part of the file is never handed out).
//
// Thread rules: the public functions run on the thread that drives the
// transfers (thread 1), except name(), path() and fd(), which any thread may
// call. The rest runs on pool threads: a writing turn and a hashing turn,
// each one at a time per writer (the pool's mutex guards the hand-over);
// what both turns see is guarded by the writer's own mutex. The object is
// shared: the transfers and the pool each hold it while they need it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/download_types.h"
#include "platform/os/scoped_fd.h"
#include "util/md5.h"

class BlockWritePool;
class BlockWriter;
class TraceLog;

// What a writer reports to thread 1, through BlockWritePool::TakeEvents.
struct WriterEvent {
  enum Kind {
    kRangeDone,    // `range` is written whole and flushed, and recorded so
    kRangeFailed,  // `range` must be fetched again from `position`; `text` says why
    kFileDone,     // every range is done; `digest` is the file's MD5
  };
  Kind kind = kRangeDone;
  std::shared_ptr<BlockWriter> writer;
  int32_t range = 0;
  int64_t position = 0;
  std::string text;
  std::string digest;
};

class BlockWriter : public std::enable_shared_from_this<BlockWriter> {
 public:
  // What the pool thread gets to do, in the order it was handed over.
  struct Job {
    enum Kind {
      kBlock,    // write `block` (`length` bytes) at `position` of `range`
      kRestart,  // `range` goes on from `position`
      kFlush,    // flush and rewrite the record
    };
    Kind kind = kBlock;
    int32_t range = 0;
    int64_t position = 0;
    std::vector<char> block;
    size_t length = 0;
    bool flush = false;  // a kBlock followed by a flush
  };

  // The file `path` of `fileSize` bytes with its expected `md5` ("" for
  // none), cut into the ranges `cut`; the ranges in `open` begin at the
  // first byte not yet on the disk, the others are on the disk whole.
  // `name` is the task's name for the trace lines.
  BlockWriter(BlockWritePool* pool, TraceLog* trace, std::string name, std::string path, std::string md5,
              int64_t fileSize, const std::vector<DownloadRange>& cut, const std::vector<DownloadRange>& open);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // --- The thread that drives the transfers ---

  // Once, after the writer is made: bytes already on the disk begin to be
  // hashed.
  void Start();
  // Opens the data file for reading and writing (made when missing) unless
  // it is open; false with "open:(" path ") failed,errno:" and the Windows
  // error in `error`.
  bool Open(std::string* error);
  // The transfer of `range` begins at `position`: what is left of an
  // earlier one is dropped, a failed range is taken up again, and a range
  // whose position went back forgets what it held beyond it.
  void Restart(int32_t range, int64_t position);
  // Copies `size` received bytes of `range` at `position` into its block;
  // a full block goes to the pool. Waits while every block is in use; false
  // (nothing kept) when `enabled` turned false meanwhile.
  bool Append(int32_t range, int64_t position, const char* data, size_t size, const std::atomic<bool>& enabled);
  // Hands the range's block to the pool as it is; with `flush`, a flush and
  // a new record follow it.
  void Hand(int32_t range, bool flush);
  // Drops the range's block unsent (the range failed).
  void DropBlock(int32_t range);
  // No more work: blocks not yet written are dropped, nothing more is
  // reported. The pool may still finish what it has begun; see
  // BlockWritePool::WaitUntilIdle.
  void Cancel();

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  int fd() const { return file_.get(); }

 private:
  friend class BlockWritePool;

  // One range as the pool threads keep it. `written` and `durable` change
  // in the writing turn under `state_`; `failed` and `reported` are the
  // writing turn's own.
  struct RangeState {
    int32_t index = 0;
    int64_t first = 0;    // the range's first byte
    int64_t end = -1;     // its last byte
    int64_t written = 0;  // bytes first..written-1 are written
    int64_t durable = 0;  // bytes first..durable-1 are flushed and recorded
    bool failed = false;
    bool reported = false;  // kRangeDone sent
  };
  // A range's block as thread 1 fills it.
  struct Filling {
    int32_t index = 0;
    std::vector<char> block;
    size_t used = 0;
    int64_t position = 0;
  };

  Filling* FillingOf(int32_t range);

  // --- Pool threads ---

  // The writing turn: runs `jobs`, then flushes and records when one asked
  // for it. Appends what it reports to `events` and the blocks it is done
  // with to `freed`.
  void RunJobs(std::deque<Job>* jobs, std::vector<WriterEvent>* events, std::vector<std::vector<char>>* freed);
  // The hashing turn: hashes up to `budget` bytes that are written and not
  // yet hashed, read back into `scratch` (the thread's buffer).
  void RunHash(size_t budget, std::vector<char>* scratch, std::vector<WriterEvent>* events);
  // Whether a hashing turn would find work.
  bool WantsHash();
  // REQUIRES: state_ held (for `written` and `durable`).
  RangeState* RangeAt(int64_t position);
  RangeState* RangeOf(int32_t index);
  void WriteBlock(const Job& job, std::vector<WriterEvent>* events);
  void RestartRange(const Job& job, std::vector<WriterEvent>* events);
  void FlushAndRecord(std::vector<WriterEvent>* events);
  // Fails `range` from its durable position with `text`.
  void FailRange(RangeState& range, const std::string& text, std::vector<WriterEvent>* events);
  // The bytes from `position` on are written again: a digest that holds
  // them is started afresh. REQUIRES: state_ held.
  void ForgetHashFromLocked(int64_t position);
  // kFileDone once every range is durable and the digest is known.
  // REQUIRES: state_ held.
  void ReportDoneLocked(std::vector<WriterEvent>* events);

  BlockWritePool* const pool_;
  TraceLog* const trace_;
  const std::string name_;
  const std::string path_;
  const std::string md5_;
  const int64_t fileSize_;

  // Thread 1 opens it before the first job is handed over; closed with the
  // object.
  ScopedFd file_;
  // The thread that drives the transfers only.
  std::vector<Filling> filling_;

  // Guarded by the pool's mutex.
  std::deque<Job> jobs_;
  bool writeQueued_ = false;   // a writing turn waits in the pool's run queue
  bool writeRunning_ = false;  // a pool thread runs the writing turn
  bool hashQueued_ = false;
  bool hashRunning_ = false;
  bool cancelled_ = false;

  // What both turns see.
  std::mutex state_;
  std::vector<RangeState> ranges_;
  int64_t hashed_ = 0;       // bytes 0..hashed_-1 are in md5State_
  int64_t hashingUpTo_ = 0;  // the end of the bytes being read for the digest
  bool resetHash_ = false;   // the digest is to be started afresh
  bool hashBroken_ = false;  // reading back failed: no digest
  bool digestReady_ = false;
  std::string digest_;
  bool doneSent_ = false;

  // The hashing turn only.
  std::unique_ptr<Md5> md5State_;
};
