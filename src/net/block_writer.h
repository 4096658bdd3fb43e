// One downloaded file on its way to the disk. The transfers hand it the
// received bytes of each range; it carries them in blocks to a thread of
// the write pool (block_write_pool.h), which writes them at their positions,
// flushes them before the resume record claims them, and hashes the file's
// bytes in order as they are written, so that the file's MD5 is known when
// its last byte is in. Bytes a resumed file already holds are read back and
// hashed once, ahead of the new ones.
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
// call. The rest runs on a pool thread, one at a time per writer (the
// pool's mutex guards the hand-over). The object is shared: the transfers
// and the pool each hold it while they need it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/md5.h"
#include "net/download_types.h"
#include "platform/os/scoped_fd.h"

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

  // --- Thread 1 ---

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

  // One range as the pool thread keeps it.
  struct RangeState {
    int32_t index = 0;
    int64_t first = 0;    // the range's first byte
    int64_t end = -1;     // its last byte
    int64_t written = 0;  // bytes first..written-1 are written
    int64_t durable = 0;  // bytes first..durable-1 are flushed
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

  // --- Pool thread ---

  // Runs `jobs`, then flushes when one asked for it, then hashes up to
  // `hashBudget` bytes that are on the disk but not yet hashed. `scratch`
  // is the thread's read-back buffer. Appends what it has to report to
  // `events` and the blocks it is done with to `freed`.
  void Run(std::deque<Job>* jobs, size_t hashBudget, std::vector<char>* scratch, std::vector<WriterEvent>* events,
           std::vector<std::vector<char>>* freed);
  // Whether Run would find bytes to hash.
  bool CanHash();
  RangeState* RangeAt(int64_t position);
  RangeState* RangeOf(int32_t index);
  void WriteBlock(const Job& job, std::vector<WriterEvent>* events);
  void RestartRange(const Job& job, std::vector<WriterEvent>* events);
  void FlushAndRecord(std::vector<WriterEvent>* events);
  void HashWritten(size_t budget, std::vector<char>* scratch);
  // Fails `range` from its durable position with `text`.
  void FailRange(RangeState& range, const std::string& text, std::vector<WriterEvent>* events);
  // Forgets the digest: everything is hashed again from the disk.
  void ResetHash();
  void WriteRecord();
  void ReportDone(std::vector<WriterEvent>* events);

  BlockWritePool* const pool_;
  TraceLog* const trace_;
  const std::string name_;
  const std::string path_;
  const std::string md5_;
  const int64_t fileSize_;

  // Thread 1 opens it before the first job is handed over; closed with the
  // object.
  ScopedFd file_;
  // Thread 1 only.
  std::vector<Filling> filling_;

  // Guarded by the pool's mutex.
  std::deque<Job> jobs_;
  bool queued_ = false;   // in the pool's run queue
  bool running_ = false;  // a pool thread runs it
  bool cancelled_ = false;

  // The pool thread that runs it only.
  std::vector<RangeState> ranges_;
  std::unique_ptr<Md5> md5State_;
  int64_t hashed_ = 0;  // bytes 0..hashed_-1 are in md5State_
  bool hashBroken_ = false;
  bool doneSent_ = false;
};
