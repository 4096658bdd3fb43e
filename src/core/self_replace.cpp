#include "core/self_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/fonts.h"
#include "core/version_map.h"
#include "platform/base/thread_check.h"
#include "platform/os/durable_file.h"
#include "platform/os/named_lock.h"
#include "platform/os/process.h"
#include "platform/os/scoped_fd.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// Held by a running launcher from its start to its end.
constexpr char kSingleInstanceLockName[] = "_VHT_LAUNCHER_VN";
constexpr std::chrono::milliseconds kOldLauncherWaitLimit{30000};
constexpr std::chrono::milliseconds kOldLauncherPoll{100};

// Streams `in` into `out`, hashing what was read. False on a read or write
// error.
bool CopyStream(int in, int out, std::string* digest, int64_t* count) {
  Md5 md5;
  std::vector<char> buffer(1 << 20);
  *count = 0;
  for (;;) {
    const ssize_t n = ReadFull(in, buffer.data(), buffer.size());
    if (n < 0) return false;
    md5.Update(buffer.data(), static_cast<size_t>(n));
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) return false;
    *count += n;
    if (static_cast<size_t>(n) < buffer.size()) break;
  }
  md5.Finalize();
  *digest = md5.HexDigest();
  return true;
}

// Copies the regular file `source` over `target` through the durable
// writer, checked against what was read from the source (size and MD5)
// once it is written and before it replaces the target. The new file has
// the source's permissions plus the execute bits of the file it replaces.
// On any failure the target stays as it was.
bool CopyFileChecked(const std::string& source, const std::string& target) {
  ScopedFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat sourceStat;
  if (in.get() < 0 || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
    return false;
  }
  mode_t mode = sourceStat.st_mode & 07777;
  struct stat targetStat;
  if (::stat(target.c_str(), &targetStat) == 0 && S_ISREG(targetStat.st_mode)) {
    mode |= targetStat.st_mode & 0111;
  }
  os::DurableFile out;
  if (out.Begin(target) != 0) return false;
  std::string digest;
  int64_t count = 0;
  if (!CopyStream(in.get(), out.fd(), &digest, &count) || count != sourceStat.st_size ||
      out.SetMode(mode) != 0) {
    return false;
  }
  std::string written;
  int64_t writtenCount = 0;
  return FileMd5Hex(out.tempPath(), &written, &writtenCount) && written == digest && writtenCount == count &&
         out.Commit() == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Slashes(const std::wstring& path) {
  std::string narrow = os::WideToUtf8(path);
  std::replace(narrow.begin(), narrow.end(), '\\', '/');
  return narrow;
}

}  // namespace

std::vector<std::string> BuildReplaceArguments(const std::string& program, bool launcherStaged) {
  return {"replace", launcherStaged ? kReplaceStagedLauncher : "",
          launcherStaged ? kReplaceLauncher : "", program};
}

bool StartSelfReplace(const std::string& programFolder, const std::string& program,
                      bool launcherStaged) {
  NBASE_CHECK_THREAD(0);
  static std::mutex mutex;
  static bool started = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (started) return false;
  const std::string copy = JoinPath(programFolder, kReplaceCopyName);
  // An older copy left from an earlier run still does the work when this
  // copy fails, so the start is tried either way.
  CopyFileChecked(JoinPath(programFolder, "launcher.exe"), copy);
  started = os::StartDetachedProcess(copy, BuildReplaceArguments(program, launcherStaged),
                                     programFolder, nullptr) == 0;
  return started;
}

StagedFilesResult ApplyCefUpdate(const std::string& programFolder) {
  StagedFilesResult result;
  const std::string updateFolder = JoinPath(programFolder, "update");
  const std::string listPath = JoinPath(updateFolder, kCefUpdateListName);
  std::vector<std::string> entries;
  if (!ReadJsonStringListFile(listPath, &entries)) return result;
  result.listRead = true;
  for (const std::string& entry : entries) {
    if (!IsSafeRelativePath(entry)) {
      result.refused.push_back(entry);
      continue;
    }
    const std::string source = JoinPath(updateFolder, entry);
    const std::string target = JoinPath(programFolder, entry);
    std::string folder, name;
    if (SplitPath(target, &folder, &name)) CreateDirTree(folder);
    if (CopyFileChecked(source, target)) {
      DeleteFileIfExists(source);
      ++result.copied;
    } else if (IsRegularFile(source)) {
      // Only a staged file that is still there can be put in place later.
      result.failed.push_back(entry);
    }
  }
  if (result.failed.empty()) {
    DeleteFileIfExists(listPath);
  } else {
    WriteJsonStringListFile(listPath, result.failed);
  }
  return result;
}

ReplacePlan PlanReplace(const std::wstring& source, const std::wstring& target,
                        const std::wstring& program) {
  ReplacePlan plan;
  plan.copyLauncher = Slashes(source) == kReplaceStagedLauncher && Slashes(target) == kReplaceLauncher;
  plan.runLauncher = Slashes(program) == kReplaceLauncher;
  return plan;
}

bool WaitWhile(const std::function<bool()>& stillRunning, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (stillRunning()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

ReplaceOutcome RunReplaceWork(const ReplacePlan& plan, const std::string& programFolder,
                              const std::function<bool()>& oldLauncherRunning,
                              std::chrono::milliseconds waitLimit) {
  ReplaceOutcome outcome;
  // Past the limit the work goes ahead: a rename replaces even a file that
  // a process still runs from.
  outcome.oldLauncherEnded = WaitWhile(oldLauncherRunning, waitLimit, kOldLauncherPoll);
  const std::string launcher = JoinPath(programFolder, "launcher.exe");
  if (plan.copyLauncher) {
    outcome.launcherCopied =
        CopyFileChecked(JoinPath(JoinPath(programFolder, "update"), "launcher.exe"), launcher);
  }
  outcome.cef = ApplyCefUpdate(programFolder);
  outcome.fonts = ApplyFontUpdate(programFolder, FontFolder());
  if (plan.runLauncher) {
    outcome.launcherStarted = os::StartDetachedProcess(launcher, {}, programFolder, nullptr) == 0;
  }
  return outcome;
}

void RunReplaceMode(const std::wstring& source, const std::wstring& target,
                    const std::wstring& program) {
  RunReplaceWork(PlanReplace(source, target, program), GetProgramDir(),
                 [] { return os::IsNamedLockHeld(kSingleInstanceLockName); }, kOldLauncherWaitLimit);
  DeleteSelfAndExit();
}

bool DeleteReplaceCopyFile(const std::string& ownPath) {
  const size_t slash = ownPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? ownPath : ownPath.substr(slash + 1);
  return name == kReplaceCopyName && ::unlink(ownPath.c_str()) == 0;
}

void DeleteSelfAndExit() {
  DeleteReplaceCopyFile(GetModuleFilePath());
  std::fflush(nullptr);
  // _exit: a program started above may still be watched by a detached
  // reaper thread, which must not see static objects being destroyed.
  ::_exit(0);
}
