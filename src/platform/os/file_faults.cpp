/*
 * Runs moves, copies and opens behind a process-wide hook that is asked before the file system is
 * touched. An errno from the hook leaves by the same way as a real one: move and copy turn it into
 * a Windows error number, while OpenFile leaves it in errno. A copy opens its source through
 * OpenFile, so the hook sees it twice, first with the target and then with the source.
 */
#include "platform/os/file_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/os/durable_file.h"
#include "platform/os/error_numbers.h"
#include "platform/os/scoped_fd.h"

namespace os {
namespace {

// Guards the hook object, not the calls of it. As a local static it is built on first use,
// whatever the order of static initialization.
std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

void SetHook(FileFaultHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

int WindowsErrorOf(int err) { return err == EXDEV ? kErrorNotSameDevice : WindowsErrorFromErrno(err); }

}  // namespace

ScopedFileFaultsForTesting::ScopedFileFaultsForTesting(FileFaultHook hook) { SetHook(std::move(hook)); }

ScopedFileFaultsForTesting::~ScopedFileFaultsForTesting() { SetHook(nullptr); }

int FileFaultFor(FileOperation operation, const std::string& path) {
  // The hook is copied under the lock and called after its release, so a hook that itself opens a
  // file through OpenFile does not deadlock.
  FileFaultHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  return hook ? hook(operation, path) : 0;
}

int MoveFileReplacing(const std::string& from, const std::string& to) {
  if (const int fault = FileFaultFor(FileOperation::kMove, to)) return WindowsErrorOf(fault);
  if (::rename(from.c_str(), to.c_str()) != 0) return WindowsErrorOf(errno);
  // A copy to this target that was killed leaves its temporary file; the
  // file is in place now, so nothing will take that one away otherwise.
  RemoveStaleDurableTemp(to);
  return 0;
}

int OpenFile(const std::string& path, int flags, mode_t mode) {
  if (const int fault = FileFaultFor(FileOperation::kOpen, path)) {
    errno = fault;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CopyFileReplacing(const std::string& from, const std::string& to) {
  if (const int fault = FileFaultFor(FileOperation::kCopy, to)) return WindowsErrorOf(fault);
  ScopedFd in(OpenFile(from, O_RDONLY));
  if (in.get() < 0) return WindowsErrorOf(errno);
  struct stat source;
  if (::fstat(in.get(), &source) != 0) return WindowsErrorOf(errno);
  // open(2) accepts a folder for reading, so it is turned away here, before a temporary file is
  // begun.
  if (S_ISDIR(source.st_mode)) return kErrorAccessDenied;

  DurableFile out;
  // The first error skips the remaining steps, and the destructor of out then drops the temporary
  // file. The mode is set before Commit, so that the target does not appear with the replaced
  // file's bits, which Begin gave it.
  int error = out.Begin(to);
  if (error == 0) error = out.CopyFrom(in.get());
  if (error == 0) error = out.SetMode(source.st_mode & 07777);
  if (error == 0) error = out.Commit();
  return error == 0 ? 0 : WindowsErrorOf(error);
}

}  // namespace os
