#include "platform/os/file_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/os/error_numbers.h"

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

// Closes the descriptor when the scope ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reports an error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes all of `bytes`; false with errno set on a failed or empty write.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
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
  Descriptor in(OpenFile(from, O_RDONLY));
  if (in.get() < 0) return WindowsErrorOf(errno);
  struct stat source;
  if (::fstat(in.get(), &source) != 0) return WindowsErrorOf(errno);
  if (S_ISDIR(source.st_mode)) return kErrorAccessDenied;

  std::string temp = to + ".copy-XXXXXX";
  Descriptor out(::mkostemp(temp.data(), O_CLOEXEC));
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
