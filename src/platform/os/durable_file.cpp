#include "platform/os/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace os {
namespace {

// Tries before Begin gives up on a name that other writers keep taking.
constexpr int kBeginAttempts = 100;

int LockExclusive(int fd, bool wait) {
  int result;
  do {
    result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// True while `path` names the file open as `fd`.
bool PathIsFile(const std::string& path, int fd) {
  struct stat named, open;
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// Removes the file at `temp` unless a writer holds it; with `wait`, waits
// for a writer that does (its rename then takes the file away). Returns 0
// when the name is free to take, or the errno of a name that cannot be.
int ClearTemp(const std::string& temp, bool wait) {
  ScopedFd held(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!held.valid()) {
    if (errno == ENOENT) return 0;
    // A link under the temporary name is nobody's write: it goes, and what
    // it points to stays untouched.
    if (errno == ELOOP) return ::unlink(temp.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    return errno;
  }
  struct stat st;
  if (::fstat(held.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (const int error = LockExclusive(held.get(), wait)) return error == EWOULDBLOCK ? 0 : error;
  // Held by us: no writer has it. It goes only while the name is still
  // this file (a writer that finished meanwhile renamed it away).
  if (PathIsFile(temp, held.get()) && ::unlink(temp.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string DurableTempPath(const std::string& target) { return target + ".tmp~"; }

DurableFile::~DurableFile() { Abandon(); }

int DurableFile::Begin(const std::string& target) {
  Abandon();
  if (target.empty()) return ENOENT;
  const std::string temp = DurableTempPath(target);
  int error = EEXIST;
  for (int attempt = 0; attempt < kBeginAttempts; ++attempt) {
    ScopedFd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      error = errno;
      if (error != EEXIST) return error;
      if ((error = ClearTemp(temp, /*wait=*/true)) != 0) return error;
      continue;
    }
    // Between the creation and the lock another writer may have found the
    // file unlocked and removed it; the name is then tried again.
    if ((error = LockExclusive(fd.get(), /*wait=*/true)) != 0) {
      if (PathIsFile(temp, fd.get())) ::unlink(temp.c_str());
      return error;
    }
    if (!PathIsFile(temp, fd.get())) {
      error = EEXIST;
      continue;
    }
    // A file that is replaced keeps its permissions.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd.get(), st.st_mode & 07777);
    fd_ = std::move(fd);
    target_ = target;
    temp_ = temp;
    return 0;
  }
  return error;
}

int DurableFile::SetMode(mode_t mode) {
  if (!fd_.valid()) return EBADF;
  return ::fchmod(fd_.get(), mode) == 0 ? 0 : errno;
}

int DurableFile::Write(const void* bytes, size_t count) {
  if (!fd_.valid()) return EBADF;
  return WriteAll(fd_.get(), bytes, count) ? 0 : errno;
}

int DurableFile::CopyFrom(int source) {
  if (!fd_.valid()) return EBADF;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ReadFull(source, buffer, sizeof(buffer));
    if (got < 0 || !WriteAll(fd_.get(), buffer, static_cast<size_t>(got))) return errno;
    if (static_cast<size_t>(got) < sizeof(buffer)) return 0;
  }
}

int DurableFile::Commit() {
  if (!fd_.valid()) return EBADF;
  int error = 0;
  if (::fsync(fd_.get()) != 0) {
    error = errno;
  } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    Abandon();
    return error;
  }
  // The lock ends with the close, after the rename: until then no other
  // writer may take the file for a leftover.
  const bool closed = fd_.Close();
  if (!closed) error = errno;
  const int synced = SyncFolderOf(target_);
  target_.clear();
  temp_.clear();
  return error != 0 ? error : synced;
}

void DurableFile::Abandon() {
  if (!fd_.valid()) return;
  const int saved = errno;
  // Still held: nobody else can have taken the name.
  if (PathIsFile(temp_, fd_.get())) ::unlink(temp_.c_str());
  fd_.Close();
  target_.clear();
  temp_.clear();
  errno = saved;
}

int WriteFileDurably(const std::string& path, const std::string& bytes) {
  DurableFile file;
  int error = file.Begin(path);
  if (error == 0) error = file.Write(bytes.data(), bytes.size());
  if (error == 0) error = file.Commit();
  return error;
}

void RemoveStaleDurableTemp(const std::string& target) {
  if (!target.empty()) ClearTemp(DurableTempPath(target), /*wait=*/false);
}

int SyncFolderOf(const std::string& path) {
  ScopedFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace os
