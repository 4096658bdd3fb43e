#include "platform/os/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace os {
namespace {

constexpr size_t kMaxNameLength = 200;

// Opens `path` as a folder without following a final symbolic link and
// checks that it is ours and closed to everybody else. -1 with errno set
// otherwise (EPERM for a folder that is not safe).
int OpenPrivateFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

std::string FallbackFolderPath() {
  return "/tmp/varnholt-" + std::to_string(static_cast<unsigned long>(::geteuid()));
}

// The runtime folder, opened; its path in *path.
int OpenRuntimeFolder(std::string* path) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    int fd = OpenPrivateFolder(xdg);
    if (fd >= 0) {
      *path = xdg;
      return fd;
    }
  }
  std::string fallback = FallbackFolderPath();
  // An existing entry of that name is checked, never trusted.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  int fd = OpenPrivateFolder(fallback);
  if (fd >= 0) *path = fallback;
  return fd;
}

std::string LockFileName(std::string_view name) { return std::string(name) + ".lock"; }

bool IsRegularFile(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool IsValidLockName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> NamedLockFolder() {
  std::string path;
  int fd = OpenRuntimeFolder(&path);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return path;
}

NamedLock::~NamedLock() { Release(); }

NamedLock::NamedLock(NamedLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

void NamedLock::Release() {
  if (fd_ >= 0) {
    // Closing the only descriptor of the open file drops the flock.
    ::close(fd_);
    fd_ = -1;
  }
}

NamedLockStatus NamedLock::TryAcquire(std::string_view name) {
  Release();
  error_ = 0;
  if (!IsValidLockName(name)) {
    error_ = EINVAL;
    return NamedLockStatus::kError;
  }
  std::string folder;
  int dir = OpenRuntimeFolder(&folder);
  if (dir < 0) {
    error_ = errno;
    return NamedLockStatus::kError;
  }
  int fd = ::openat(dir, LockFileName(name).c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  int saved = errno;
  ::close(dir);
  if (fd < 0) {
    error_ = saved;
    return NamedLockStatus::kError;
  }
  if (!IsRegularFile(fd)) {
    ::close(fd);
    error_ = EINVAL;
    return NamedLockStatus::kError;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK) return NamedLockStatus::kHeldElsewhere;
    error_ = saved;
    return NamedLockStatus::kError;
  }
  fd_ = fd;
  return NamedLockStatus::kAcquired;
}

bool IsNamedLockHeld(std::string_view name) {
  if (!IsValidLockName(name)) return false;
  std::string folder;
  int dir = OpenRuntimeFolder(&folder);
  if (dir < 0) return false;
  int fd = ::openat(dir, LockFileName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(dir);
  if (fd < 0) return false;  // no file: nobody ever held it since the folder was made
  bool held = false;
  if (IsRegularFile(fd)) {
    // An exclusive try fails while anybody holds the file locked in any way.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      held = (errno == EWOULDBLOCK);
    } else {
      ::flock(fd, LOCK_UN);
    }
  }
  ::close(fd);
  return held;
}

}  // namespace os
