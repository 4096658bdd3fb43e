#include "platform/os/file_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/os/error_numbers.h"
#include "platform/os/scoped_fd.h"

namespace os {
namespace {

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

// A process killed during a copy leaves its temporary file ("<target>.copy-"
// and six characters) beside the target; the next copy to that target
// removes it, so none stays in the player's folder.
void RemoveStaleCopies(const std::string& to) {
  const size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
  const std::string prefix = (slash == std::string::npos ? to : to.substr(slash + 1)) + ".copy-";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      ::unlink((folder + "/" + name).c_str());
    }
  }
  ::closedir(dir);
}

// Copies the rest of `in` to `out`; false with errno set.
bool CopyContent(int in, int out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

ScopedFileFaultsForTesting::ScopedFileFaultsForTesting(FileFaultHook hook) { SetHook(std::move(hook)); }

ScopedFileFaultsForTesting::~ScopedFileFaultsForTesting() { SetHook(nullptr); }

int FileFaultFor(FileOperation operation, const std::string& path) {
  FileFaultHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  return hook ? hook(operation, path) : 0;
}

int MoveFileReplacing(const std::string& from, const std::string& to) {
  if (const int fault = FileFaultFor(FileOperation::kMove, to)) return WindowsErrorOf(fault);
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return WindowsErrorOf(errno);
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
  RemoveStaleCopies(to);
  ScopedFd in(OpenFile(from, O_RDONLY));
  if (in.get() < 0) return WindowsErrorOf(errno);
  struct stat source;
  if (::fstat(in.get(), &source) != 0) return WindowsErrorOf(errno);
  if (S_ISDIR(source.st_mode)) return kErrorAccessDenied;

  std::string temp = to + ".copy-XXXXXX";
  ScopedFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return WindowsErrorOf(errno);
  bool ok = CopyContent(in.get(), out.get()) && ::fchmod(out.get(), source.st_mode & 07777) == 0 &&
            ::fsync(out.get()) == 0;
  int err = ok ? 0 : errno;
  if (!out.Close() && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), to.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) return 0;
  ::unlink(temp.c_str());
  return WindowsErrorOf(err);
}

}  // namespace os
