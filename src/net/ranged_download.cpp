// Fetching one file by ranges: queueing with resume, writing received blocks
// at their positions, checking a finished file's MD5 and retrying.

#include "net/ranged_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>

#include <curl/curl.h>

#include "core/file_util.h"
#include "core/launcher_context.h"
#include "core/md5.h"
#include "core/paths.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/resume_file.h"
#include "platform/os/error_numbers.h"

namespace {

// The digest QueueFile compares with for a zero-byte file, so nothing has to be hashed there.
constexpr char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

// Parses a decimal number without sign at `*at`, moving past it.
bool ParseNumber(const std::string& text, size_t* at, int64_t* value) {
  size_t i = *at;
  int64_t v = 0;
  const size_t first = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Tested before the multiplication: the largest value let through, 922337203685477579, becomes
    // at most 9223372036854775799 with its next digit, still inside int64_t. A longer number fails
    // and leaves `*at` and `*value` unchanged.
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == first) return false;
  *at = i;
  *value = v;
  return true;
}

void SkipBlanks(const std::string& text, size_t* at) {
  while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
}

void MakeParentFolder(const std::string& path) {
  std::string folder, name;
  if (SplitPath(path, &folder, &name) && !IsDirectory(folder)) CreateDirTree(folder);
}

// Cuts a data file longer than `size` back to it: a fresh download must not
// leave a stale tail behind the new content.
void TruncateIfLonger(const std::string& path, int64_t size) {
  struct stat st;
  // A missing path, anything but a regular file and a file no longer than `size` are left alone:
  // with size 1000, a file of 1500 bytes is cut and one of 800 stays.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= size) return;
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    // The MD5 check at the end catches a tail that stayed.
  }
}

constexpr int64_t kWriteBackBlock = 2 << 20;

// When the bytes from..to - 1 just written complete a 2 MiB block of the
// file, starts writing that block to the disk without waiting for it: the
// disk works while data still arrives, and the flush before each resume
// record finds little left to write.
void StartWriteBack(int fd, int64_t from, int64_t to) {
  // Rounds down to the last block boundary. A write from 2000000 to 2100000 gives end 2097152,
  // above `from`, so bytes 0 to 2097151 are started; the next one, to 2116000, gives the same end,
  // now below `from`, and returns. A write across several boundaries starts only the last whole
  // block.
  const int64_t end = to / kWriteBackBlock * kWriteBackBlock;
  if (end <= from) return;
  const int64_t begin = end >= kWriteBackBlock ? end - kWriteBackBlock : 0;
  // A hint only: the flush that follows is what the record relies on.
  ::sync_file_range(fd, static_cast<off_t>(begin), static_cast<off_t>(end - begin), SYNC_FILE_RANGE_WRITE);
}

}  // namespace

// Reads left to right on one index: "bytes 100-199/1000" stops at '-' with a = 100, at '/' with b
// = 199 and at the end with t = 1000, while a '*' leaves t at -1. The outputs are set after the
// last check, so a refused value does not change them.
bool ParseContentRange(const std::string& value, int64_t* first, int64_t* last, int64_t* total) {
  size_t at = 0;
  SkipBlanks(value, &at);
  if (value.compare(at, 5, "bytes") != 0) return false;
  at += 5;
  if (at >= value.size() || (value[at] != ' ' && value[at] != '\t')) return false;
  SkipBlanks(value, &at);
  int64_t a = 0, b = 0, t = -1;
  if (!ParseNumber(value, &at, &a) || at >= value.size() || value[at] != '-') return false;
  ++at;
  if (!ParseNumber(value, &at, &b) || at >= value.size() || value[at] != '/') return false;
  ++at;
  if (at < value.size() && value[at] == '*') {
    ++at;
  } else if (!ParseNumber(value, &at, &t)) {
    return false;
  }
  SkipBlanks(value, &at);
  if (at != value.size() || b < a) return false;
  *first = a;
  *last = b;
  *total = t;
  return true;
}

// A 206 must start exactly at nextPosition. Its LAST is not compared with rangeEnd, because
// WriteBlock cuts what goes past the range and CheckFinishedRange notices what falls short. The
// length of a 200 is compared only when it is known.
bool CheckRangeAnswer(long status, const char* contentRange, int64_t contentLength, int64_t nextPosition,
                      int64_t rangeEnd, int64_t fileSize, std::string* refusal) {
  if (status == 206) {
    int64_t first = 0, last = 0, total = -1;
    if (contentRange == nullptr || !ParseContentRange(contentRange, &first, &last, &total)) {
      *refusal = "answer not written: 206 without a usable Content-Range";
      return false;
    }
    if (first != nextPosition || (total >= 0 && total != fileSize)) {
      *refusal = "answer not written: Content-Range " + std::string(contentRange) + " for bytes " +
                 std::to_string(nextPosition) + "-" + std::to_string(rangeEnd) + "/" + std::to_string(fileSize);
      return false;
    }
    return true;
  }
  if (status == 200) {
    if (nextPosition != 0 || rangeEnd != fileSize - 1) {
      *refusal = "answer not written: 200 (the whole file) for bytes " + std::to_string(nextPosition) + "-" +
                 std::to_string(rangeEnd);
      return false;
    }
    if (contentLength >= 0 && contentLength != fileSize) {
      *refusal = "answer not written: 200 of " + std::to_string(contentLength) + " bytes for a file of " +
                 std::to_string(fileSize);
      return false;
    }
    return true;
  }
  *refusal = "answer not written: status " + std::to_string(status);
  return false;
}

// Lowercase only, since digests are compared as plain text, as with kEmptyMd5 in QueueFile.
bool IsMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void DownloadManager::DownloadFile(const std::string& name, const std::string& path, const std::string& md5,
                                   int64_t size, DownloadDoneCallback done, DownloadProgressCallback progress,
                                   int32_t userValue, int32_t attempt, int32_t serverIndex) {
  // The base URLs are copied into a list that goes with the file through its tasks and retries, so
  // serverIndex keeps meaning the same server when baseUrls changes later.
  QueueFile(std::make_shared<const std::vector<std::string>>(baseUrls), name, path, md5, size, std::move(done),
            std::move(progress), userValue, attempt, serverIndex);
}

// Ends in one of two ways: `done` is called before the return (refused input, an empty file, a
// file already correct on the disk), or tasks are queued and their ranges entered in fileRanges. A
// caller must therefore be ready for the callback inside this call.
void DownloadManager::QueueFile(ServerList servers, const std::string& name, const std::string& path,
                                const std::string& md5, int64_t size, DownloadDoneCallback done,
                                DownloadProgressCallback progress, int32_t userValue, int32_t attempt,
                                int32_t serverIndex) {
  auto report = [&](int32_t code, const std::string& message) {
    if (done) done(userValue, code, name, message);
  };
  if (!servers || servers->empty()) {
    report(kDownloadNoServer, "DownloadFile URL is empty");
    return;
  }
  // The name becomes a URL path under every base URL; it must stay there.
  if (!IsSafeRelativePath(name)) {
    report(kDownloadStartFailed, "bad file name:" + name);
    return;
  }
  if (path.empty()) {
    report(kDownloadStartFailed, "no local path:" + name);
    return;
  }
  if (!md5.empty() && !IsMd5Text(md5)) {
    report(kDownloadStartFailed, "bad md5:" + md5);
    return;
  }
  if (size < 0) {
    report(kDownloadStartFailed, "bad size:" + std::to_string(size));
    return;
  }
  if (size == 0) {
    // An empty file is made (a stale longer one emptied); with an expected
    // MD5 it must be the MD5 of no bytes.
    MakeParentFolder(path);
    ScopedFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    const bool made = file.valid() && ::ftruncate(file.get(), 0) == 0;
    // Taken at once, before Close and the deletion make system calls of their own that could
    // replace the error.
    const int windowsError = os::LastWindowsError();
    file.Close();
    DeleteFileIfExists(ResumeFilePath(path));
    if (!made) {
      report(kDownloadStartFailed, "open:(" + path + ") failed,errno:" + std::to_string(windowsError));
      return;
    }
    if (!md5.empty() && md5 != kEmptyMd5) {
      WriteTrace(name + ":" + md5 + "!=" + kEmptyMd5 + "\n");
      report(kDownloadMd5Failed, "check md5 error");
      return;
    }
    report(kDownloadDone, "");
    return;
  }

  // AddRange appends, so ranges left from an earlier queueing must go first; otherwise RemoveRange
  // would keep counting them and the finished file would not reach its MD5 check.
  fileRanges.erase(path);
  // Without an MD5 there is nothing to judge present bytes by: no resume record is read, and one
  // task fetches 0 to size - 1.
  if (md5.empty()) {
    TruncateIfLonger(path, size);
    const DownloadTask& task = AddTask(servers, 0, name, path, md5, 0, size - 1, size, done, progress, userValue,
                                       attempt, serverIndex);
    AddRange(task);
    return;
  }

  std::vector<DownloadRange> open;
  if (ReadResumeFile(path, md5, size, &open)) {
    int64_t missing = 0;
    for (const DownloadRange& r : open) {
      const DownloadTask& task = AddTask(servers, r.index, name, path, md5, r.begin, r.end, size, done, progress,
                                         userValue, attempt, serverIndex);
      AddRange(task);
      missing += r.end - r.begin + 1;
    }
    // What is not missing counts as downloaded: for 100 bytes with 40-49 and 80-99 still open,
    // missing is 30 and 70 are counted. The log takes the total after this call, so it includes
    // them.
    CountBytes(size - missing);
    const int64_t counted = downloadedBytes;
    context->EditDownloadLog([counted](DownloadLog& log) { log.downloadSize = static_cast<uint64_t>(counted); });
    return;
  }

  std::string actual;
  int64_t measured = 0;
  if (CheckFileMd5(path, md5, &actual, &measured)) {
    CountBytes(measured);
    const int64_t counted = downloadedBytes;
    context->EditDownloadLog([counted](DownloadLog& log) { log.downloadSize = static_cast<uint64_t>(counted); });
    report(kDownloadDone, "");
    return;
  }

  TruncateIfLonger(path, size);
  for (const DownloadRange& r : CutIntoRanges(size, true)) {
    const DownloadTask& task = AddTask(servers, r.index, name, path, md5, r.begin, r.end, size, done, progress,
                                       userValue, attempt, serverIndex);
    AddRange(task);
  }
  // Written after the loop, when AddRange has entered every range; an earlier record would leave
  // out ranges still to be fetched.
  WriteResumeFile(path, md5, fileRanges[path]);
}

// libcurl takes a return value other than size * count as a write error and ends the transfer, so
// a 0 here stops the download.
size_t DownloadManager::OnDownloadWrite(char* data, size_t size, size_t count, void* userdata) {
  auto* task = static_cast<DownloadTask*>(userdata);
  if (task == nullptr || task->manager == nullptr) return 0;
  return task->manager->WriteBlock(*task, data, size * count);
}

size_t DownloadManager::WriteBlock(DownloadTask& task, const char* data, size_t offered) {
  if (!enabled) return 0;
  if (!IsRunning(&task)) {
    WriteTrace("non work task:" + std::to_string(task.file.get()) + ":begin:" + std::to_string(task.nextPosition) +
               ":end:" + std::to_string(task.rangeEnd) + "\n");
    return 0;
  }
  CURL* handle = task.easyHandle.get();
  // Done once per answer, before its first byte is written, while nextPosition is still the
  // requested start. After a first block of 16 bytes from 100 it is 116, but Content-Range still
  // says 100, so a second check would refuse a good answer.
  if (!task.answerChecked) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_header* header = nullptr;
    const char* contentRange = nullptr;
    // Request -1 means the last one, so after a redirect the final answer's header is read.
    if (curl_easy_header(handle, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header != nullptr) {
      contentRange = header->value;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (!CheckRangeAnswer(status, contentRange, static_cast<int64_t>(length), task.nextPosition, task.rangeEnd,
                          task.fileSize, &task.refusal)) {
      return 0;
    }
    task.answerChecked = true;
  }

  int64_t n = static_cast<int64_t>(offered);
  // Cuts a block that runs past the range: with rangeEnd 99, nextPosition 90 and 16 bytes offered,
  // n becomes 10 and nextPosition ends at 100. Returning 10 for 16 makes libcurl end the transfer
  // with a write error although the range is whole, so the task's position tells the outcome, not
  // the curl result.
  if (task.nextPosition + n > task.rangeEnd + 1) n = task.rangeEnd - task.nextPosition + 1;
  if (n <= 0) return 0;  // the range is complete: the rest is not ours

  const int fd = task.file.get();
  if (::lseek(fd, static_cast<off_t>(task.nextPosition), SEEK_SET) < 0) {
    const int windowsError = os::LastWindowsError();
    WriteTrace("recv seek failed:" + task.name + ":" + std::to_string(n) + ":begin:" +
               std::to_string(task.nextPosition) + ":end:" + std::to_string(task.rangeEnd) +
               ":errno:" + std::to_string(windowsError) + "\n");
    return 0;
  }
  int64_t written = 0;
  while (written < n) {
    const ssize_t w = ::write(fd, data + written, static_cast<size_t>(n - written));
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and is traced as a full disk. nextPosition has not moved
    // yet, so after a failure part way the whole block still counts as not received.
    if (w <= 0) {
      const int windowsError = w < 0 ? os::LastWindowsError() : os::kErrorDiskFull;
      WriteTrace("recv write failed:" + task.name + ":" + std::to_string(n) + ":begin:" +
                 std::to_string(task.nextPosition) + ":end:" + std::to_string(task.rangeEnd) +
                 ":errno:" + std::to_string(windowsError) + "\n");
      return 0;
    }
    written += w;
  }
  task.nextPosition += n;
  StartWriteBack(fd, task.nextPosition - n, task.nextPosition);

  bool rewriteRecord = false;
  // A flush is due 1000 ticks after the last one and when the range is complete. The difference is
  // unsigned: tick 5 with lastFlushTick 10 gives 4294967291, so a clock that started over flushes
  // at once instead of waiting.
  if (static_cast<uint32_t>(tick - task.lastFlushTick) >= 1000 || task.complete()) {
    task.lastFlushTick = tick;
    // The record must never count bytes that are not on the disk.
    ::fdatasync(fd);
    rewriteRecord = true;
  }
  CountBytes(n);
  if (rewriteRecord) {
    std::lock_guard<std::mutex> lock(task.lock);
    auto it = fileRanges.find(task.path);
    if (it != fileRanges.end()) {
      // Only this task's range moves, but the whole list is written, with the other ranges at
      // their own last recorded positions. A complete range stays listed with begin one past end,
      // a length of 0, until RemoveRange takes it out.
      for (DownloadRange& r : it->second) {
        if (r.index == task.rangeIndex) {
          r.begin = task.nextPosition;
          r.end = task.rangeEnd;
          WriteResumeFile(task.path, task.md5, it->second);
          break;
        }
      }
    }
  }
  return static_cast<size_t>(n);
}

// Returns -1 for a range that ended short, 0 while other ranges of the file are open, 1 when the
// MD5 matches and -2 when it does not. The whole file is hashed only by the range that empties the
// list; a path without an entry counts as empty too.
int DownloadManager::CheckFinishedRange(DownloadTask& task) {
  if (!task.complete()) {
    WriteTrace(task.name + ":" + std::to_string(task.nextPosition) + "<=" + std::to_string(task.rangeEnd) + "\n");
    return -1;
  }
  if (RemoveRange(task) > 0) return 0;
  std::string actual;
  int64_t measured = 0;
  if (CheckFileMd5(task.path, task.md5, &actual, &measured)) return 1;
  WriteTrace(task.name + ":" + task.md5 + "!=" + actual + "\n");
  return -2;
}

void DownloadManager::RetryAfterMd5Error(std::unique_ptr<DownloadTask> task) {
  // The queueing below hands on the task's attempt and serverIndex, so the limit holds across
  // repeated fetches of the file.
  if (!NextAttempt(*task, attemptsPerServer)) {
    FinishTask(std::move(task), kDownloadMd5Failed, "check md5 error", enabled);
    return;
  }
  // Both go before QueueFile runs, which would otherwise resume from the record or the bytes that
  // just failed the check.
  DeleteFileIfExists(task->path);
  DeleteFileIfExists(ResumeFilePath(task->path));
  QueueFile(task->servers, task->name, task->path, task->md5, task->fileSize, task->doneCallback,
            task->progressCallback, task->userValue, task->attempt, task->serverIndex);
  // The rejected bytes were counted when they arrived or were found on the disk; without this the
  // second fetch would count them twice.
  CountBytes(-task->fileSize);
  // Comes last because QueueFile was given references into the task.
  FinishTask(std::move(task), kDownloadDone, "replace", false);
}

void DownloadManager::AddRange(const DownloadTask& task) {
  fileRanges[task.path].push_back(DownloadRange{task.rangeIndex, task.nextPosition, task.rangeEnd});
}

// Returns how many ranges stay open, 0 also for an unknown path. An index that is not listed
// changes nothing, and an emptied list keeps its entry until QueueFile erases it.
int DownloadManager::RemoveRange(const DownloadTask& task) {
  auto it = fileRanges.find(task.path);
  if (it == fileRanges.end()) return 0;
  std::vector<DownloadRange>& list = it->second;
  for (auto r = list.begin(); r != list.end(); ++r) {
    if (r->index == task.rangeIndex) {
      list.erase(r);
      break;
    }
  }
  return static_cast<int>(list.size());
}

// A negative delta takes bytes back, but not below 0: 100 with -250 gives 0. While paused the
// count still moves and only the message is held back. Once the total is reached, each further
// call posts, whatever the time since the last message.
void DownloadManager::CountBytes(int64_t delta) {
  int64_t value = downloadedBytes + delta;
  if (value < 0) value = 0;
  downloadedBytes = value;
  if (paused) return;
  if (static_cast<uint32_t>(tick - lastProgressTick) >= 1000 || value >= totalBytes) {
    lastProgressTick = tick;
    Post(kMsgDownloadProgress, totalBytes, value);
  }
}

bool DownloadManager::ReadResumeFile(const std::string& path, const std::string& md5, int64_t fileSize,
                                     std::vector<DownloadRange>* open) {
  // The leading :: picks the free function; without it the member's own name would be found and
  // the call would recurse. The two members below rely on the same.
  return ::ReadResumeFile(path, md5, fileSize, open);
}

void DownloadManager::WriteResumeFile(const std::string& path, const std::string& md5,
                                      const std::vector<DownloadRange>& ranges) {
  ::WriteResumeFile(path, md5, ranges);
}

bool DownloadManager::CfgMd5Matches(const std::string& path, const std::string& md5) {
  return ::CfgMd5Matches(path, md5);
}
