#include "net/block_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "net/block_write_pool.h"
#include "net/resume_file.h"
#include "net/trace_log.h"
#include "platform/os/error_numbers.h"
#include "platform/os/file_faults.h"

namespace {

constexpr int64_t kWriteBackBlock = 2 << 20;

// When the bytes from..to - 1 just written complete a 2 MiB block of the
// file, starts writing that block to the disk without waiting for it: the
// disk works while data still arrives, and the flush before each resume
// record finds little left to write.
void StartWriteBack(int fd, int64_t from, int64_t to) {
  const int64_t end = to / kWriteBackBlock * kWriteBackBlock;
  if (end <= from) return;
  const int64_t begin = end >= kWriteBackBlock ? end - kWriteBackBlock : 0;
  // A hint only: the flush that follows is what the record relies on.
  ::sync_file_range(fd, static_cast<off_t>(begin), static_cast<off_t>(end - begin), SYNC_FILE_RANGE_WRITE);
}

}  // namespace

BlockWriter::BlockWriter(BlockWritePool* pool, TraceLog* trace, std::string name, std::string path, std::string md5,
                         int64_t fileSize, const std::vector<DownloadRange>& cut,
                         const std::vector<DownloadRange>& open)
    : pool_(pool),
      trace_(trace),
      name_(std::move(name)),
      path_(std::move(path)),
      md5_(std::move(md5)),
      fileSize_(fileSize),
      md5State_(std::make_unique<Md5>()) {
  for (const DownloadRange& whole : cut) {
    RangeState range;
    range.index = whole.index;
    range.first = whole.begin;
    range.end = whole.end;
    range.written = whole.end + 1;
    for (const DownloadRange& o : open) {
      if (o.index == whole.index) range.written = std::clamp(o.begin, whole.begin, whole.end + 1);
    }
    range.durable = range.written;
    ranges_.push_back(range);
  }
  for (const RangeState& range : ranges_) {
    Filling f;
    f.index = range.index;
    filling_.push_back(std::move(f));
  }
}

BlockWriter::~BlockWriter() = default;

// --- Thread 1 ---

void BlockWriter::Start() {
  // Bytes already on the disk are hashed before new ones arrive. No pool
  // thread has the writer yet, so the file may be opened here.
  if (!WantsHash()) return;
  std::string ignored;
  if (Open(&ignored)) pool_->Wake(shared_from_this());
}

bool BlockWriter::Open(std::string* error) {
  if (file_.valid()) return true;
  file_ = ScopedFd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (file_.valid()) return true;
  *error = "open:(" + path_ + ") failed,errno:" + std::to_string(os::LastWindowsError());
  return false;
}

void BlockWriter::Restart(int32_t range, int64_t position) {
  DropBlock(range);
  Job job;
  job.kind = Job::kRestart;
  job.range = range;
  job.position = position;
  pool_->Submit(shared_from_this(), std::move(job));
}

bool BlockWriter::Append(int32_t range, int64_t position, const char* data, size_t size,
                         const std::atomic<bool>& enabled) {
  Filling* f = FillingOf(range);
  if (f == nullptr) return false;
  while (size > 0) {
    if (f->block.empty()) {
      f->block = pool_->Take(enabled);
      if (f->block.empty()) return false;
      f->used = 0;
      f->position = position;
    } else if (f->position + static_cast<int64_t>(f->used) != position) {
      Hand(range, false);
      continue;
    }
    const size_t n = std::min(size, f->block.size() - f->used);
    std::memcpy(f->block.data() + f->used, data, n);
    f->used += n;
    data += n;
    size -= n;
    position += static_cast<int64_t>(n);
    if (f->used == f->block.size()) Hand(range, false);
  }
  return true;
}

void BlockWriter::Hand(int32_t range, bool flush) {
  Filling* f = FillingOf(range);
  if (f == nullptr) return;
  Job job;
  job.range = range;
  job.flush = flush;
  if (f->used > 0) {
    job.kind = Job::kBlock;
    job.position = f->position;
    job.length = f->used;
    job.block = std::move(f->block);
    f->block = std::vector<char>();
    f->used = 0;
  } else if (flush) {
    job.kind = Job::kFlush;
  } else {
    return;
  }
  pool_->Submit(shared_from_this(), std::move(job));
}

void BlockWriter::DropBlock(int32_t range) {
  Filling* f = FillingOf(range);
  if (f == nullptr) return;
  if (!f->block.empty()) pool_->Give(std::move(f->block));
  f->block = std::vector<char>();
  f->used = 0;
}

void BlockWriter::Cancel() {
  for (Filling& f : filling_) {
    if (!f.block.empty()) pool_->Give(std::move(f.block));
    f.block = std::vector<char>();
    f.used = 0;
  }
  pool_->CancelWriter(this);
}

BlockWriter::Filling* BlockWriter::FillingOf(int32_t range) {
  for (Filling& f : filling_) {
    if (f.index == range) return &f;
  }
  return nullptr;
}

// --- Pool threads ---

void BlockWriter::RunJobs(std::deque<Job>* jobs, std::vector<WriterEvent>* events,
                          std::vector<std::vector<char>>* freed) {
  bool flush = false;
  for (Job& job : *jobs) {
    switch (job.kind) {
      case Job::kBlock:
        WriteBlock(job, events);
        flush = flush || job.flush;
        freed->push_back(std::move(job.block));
        break;
      case Job::kRestart:
        RestartRange(job, events);
        break;
      case Job::kFlush:
        flush = true;
        break;
    }
  }
  jobs->clear();
  if (flush) FlushAndRecord(events);
}

BlockWriter::RangeState* BlockWriter::RangeAt(int64_t position) {
  for (RangeState& range : ranges_) {
    if (position >= range.first && position <= range.end) return &range;
  }
  return nullptr;
}

BlockWriter::RangeState* BlockWriter::RangeOf(int32_t index) {
  for (RangeState& range : ranges_) {
    if (range.index == index) return &range;
  }
  return nullptr;
}

bool BlockWriter::WantsHash() {
  std::lock_guard<std::mutex> lock(state_);
  if (md5_.empty()) return false;
  if (resetHash_) return true;
  if (hashBroken_) return false;
  if (digestReady_ || hashed_ >= fileSize_) return false;
  const RangeState* range = RangeAt(hashed_);
  return range != nullptr && hashed_ < range->written;
}

void BlockWriter::WriteBlock(const Job& job, std::vector<WriterEvent>* events) {
  // The range's index, bounds and failure are this turn's own; `written`
  // changes only here, under the lock for the hashing turn.
  RangeState* range = RangeOf(job.range);
  // A failed range drops what still arrives for it until it is restarted.
  if (range == nullptr || range->failed) return;
  if (job.position != range->written) {
    FailRange(*range,
              "recv out of order:" + name_ + ":begin:" + std::to_string(job.position) +
                  ":written:" + std::to_string(range->written),
              events);
    return;
  }
  const size_t length =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(job.length), range->end + 1 - job.position));
  int error = os::FileFaultFor(os::FileOperation::kWrite, path_);
  if (error == 0 && !WriteAllAt(file_.get(), job.block.data(), length, static_cast<off_t>(job.position))) {
    error = errno;
  }
  if (error != 0) {
    const std::string text = "recv write failed:" + name_ + ":" + std::to_string(length) +
                             ":begin:" + std::to_string(job.position) + ":end:" + std::to_string(range->end) +
                             ":errno:" + std::to_string(os::WindowsErrorFromErrno(error));
    trace_->Append(text + "\n");
    FailRange(*range, text, events);
    return;
  }
  StartWriteBack(file_.get(), job.position, job.position + static_cast<int64_t>(length));
  std::lock_guard<std::mutex> lock(state_);
  range->written += static_cast<int64_t>(length);
}

void BlockWriter::RestartRange(const Job& job, std::vector<WriterEvent>* events) {
  RangeState* range = RangeOf(job.range);
  if (range == nullptr) return;
  if (job.position > range->written || job.position < range->first) {
    // Bytes the transfer counts as handed over never arrived here (they
    // were dropped after a failure): the range goes on from what is flushed.
    FailRange(*range, "recv restart past written:" + name_ + ":begin:" + std::to_string(job.position), events);
    return;
  }
  range->failed = false;
  if (job.position < range->written) {
    std::lock_guard<std::mutex> lock(state_);
    range->written = job.position;
    range->durable = std::min(range->durable, job.position);
    ForgetHashFromLocked(job.position);
  }
}

void BlockWriter::FlushAndRecord(std::vector<WriterEvent>* events) {
  int error = os::FileFaultFor(os::FileOperation::kFlush, path_);
  if (error == 0) {
    while (::fdatasync(file_.get()) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
  }
  if (error != 0) {
    // What the flush should have made durable may not be on the disk: no
    // record claims it, and the ranges holding it fetch it again.
    const std::string text =
        "recv flush failed:" + name_ + ":errno:" + std::to_string(os::WindowsErrorFromErrno(error));
    trace_->Append(text + "\n");
    for (RangeState& range : ranges_) {
      if (range.written > range.durable) FailRange(range, text, events);
    }
    return;
  }
  // Only this turn changes `written`: what it holds now is flushed.
  std::vector<DownloadRange> record;
  for (const RangeState& range : ranges_) record.push_back(DownloadRange{range.index, range.written, range.end});
  {
    std::lock_guard<std::mutex> lock(state_);
    // The file was reported done (and its record may be gone already).
    if (doneSent_) return;
  }
  // A record that cannot be written leaves the last one, which claims less.
  WriteResumeFile(path_, md5_, record);
  // Durable counts only once the record says so: a report of the file's
  // end never comes before its record.
  std::lock_guard<std::mutex> lock(state_);
  for (RangeState& range : ranges_) {
    range.durable = range.written;
    if (range.reported || range.durable <= range.end) continue;
    range.reported = true;
    WriterEvent event;
    event.kind = WriterEvent::kRangeDone;
    event.writer = shared_from_this();
    event.range = range.index;
    events->push_back(std::move(event));
  }
  ReportDoneLocked(events);
}

void BlockWriter::RunHash(size_t budget, std::vector<char>* scratch, std::vector<WriterEvent>* events) {
  if (!file_.valid()) return;
  std::unique_lock<std::mutex> lock(state_);
  if (resetHash_) {
    resetHash_ = false;
    md5State_ = std::make_unique<Md5>();
    hashed_ = 0;
    hashingUpTo_ = 0;
    hashBroken_ = false;
    digestReady_ = false;
  }
  while (budget > 0 && !hashBroken_ && !digestReady_ && hashed_ < fileSize_) {
    const RangeState* range = RangeAt(hashed_);
    if (range == nullptr || hashed_ >= range->written) break;
    const int64_t from = hashed_;
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(range->written - from, static_cast<int64_t>(std::min(budget, scratch->size()))));
    // A rollback below this end while the bytes are read starts the digest
    // afresh (ForgetHashFromLocked).
    hashingUpTo_ = from + static_cast<int64_t>(n);
    lock.unlock();
    const bool read = ReadFullAt(file_.get(), scratch->data(), n, static_cast<off_t>(from)) == static_cast<ssize_t>(n);
    if (read) md5State_->Update(scratch->data(), n);
    const int readError = read ? 0 : os::LastWindowsError();
    lock.lock();
    hashingUpTo_ = hashed_;
    if (resetHash_) break;
    if (!read) {
      // No digest of part of the file: it counts as not verified.
      trace_->Append("hash read failed:" + name_ + ":begin:" + std::to_string(from) +
                     ":errno:" + std::to_string(readError) + "\n");
      hashBroken_ = true;
      break;
    }
    hashed_ = from + static_cast<int64_t>(n);
    hashingUpTo_ = hashed_;
    budget -= n;
  }
  if (!resetHash_ && !hashBroken_ && !digestReady_ && hashed_ == fileSize_) {
    md5State_->Finalize();
    digest_ = md5State_->HexDigest();
    digestReady_ = true;
  }
  ReportDoneLocked(events);
}

void BlockWriter::FailRange(RangeState& range, const std::string& text, std::vector<WriterEvent>* events) {
  range.failed = true;
  {
    std::lock_guard<std::mutex> lock(state_);
    range.written = range.durable;
    ForgetHashFromLocked(range.durable);
  }
  WriterEvent event;
  event.kind = WriterEvent::kRangeFailed;
  event.writer = shared_from_this();
  event.range = range.index;
  event.position = range.durable;
  event.text = text;
  events->push_back(std::move(event));
}

void BlockWriter::ForgetHashFromLocked(int64_t position) {
  // Bytes below the position stay as they were hashed.
  if (position >= std::max(hashed_, hashingUpTo_)) return;
  resetHash_ = true;
  digestReady_ = false;
}

void BlockWriter::ReportDoneLocked(std::vector<WriterEvent>* events) {
  if (doneSent_) return;
  for (const RangeState& range : ranges_) {
    if (range.durable <= range.end) return;
  }
  const bool hashing = !md5_.empty() && !hashBroken_;
  if (hashing && (!digestReady_ || resetHash_)) return;
  doneSent_ = true;
  WriterEvent event;
  event.kind = WriterEvent::kFileDone;
  event.writer = shared_from_this();
  if (hashing) event.digest = digest_;
  events->push_back(std::move(event));
}
