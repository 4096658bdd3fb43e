// An owned POSIX file descriptor, closed when the owner goes, and the one
// full write and full read of the project: they go on after short
// transfers and EINTR until every byte has moved or the file has ended.
//
//   ScopedFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
//   if (!file.valid()) return false;
//   if (!WriteAll(file.get(), data, size)) return false;
//   if (!file.Close()) return false;   // a close error is a lost write
//
//   const ssize_t got = ReadFull(file.get(), buffer, sizeof(buffer));
//   if (got < 0) ...   // errno tells why; fewer bytes: the file ended
//   WriteAllAt(file.get(), block, size, position);   // pwrite: the file's
//                                                    // position stays
//
// Thread rules: one owner thread at a time.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { Close(); }
  ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Hands the descriptor to a callee that closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now; false (errno set) when the close reports an error. True
  // when nothing was open.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// Linux moves at most this much in one read(2) or write(2).
inline constexpr size_t kMaxFileTransfer = 0x7ffff000;

// Writes all `count` bytes, going on after short writes and EINTR; false
// with errno set on a failed write (EIO for a write of nothing). `written`,
// when given, receives the bytes written, also when the write failed.
inline bool WriteAll(int fd, const void* bytes, size_t count, size_t* written = nullptr) {
  const char* next = static_cast<const char*>(bytes);
  size_t done = 0;
  bool ok = true;
  while (done < count) {
    const ssize_t n = ::write(fd, next + done, std::min(count - done, kMaxFileTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return ok;
}

// Reads up to `count` bytes from the descriptor's position, going on after
// short reads and EINTR until `count` bytes or the end of the file. Returns
// the bytes read, or -1 with errno set on a read error (even when some
// bytes were read).
inline ssize_t ReadFull(int fd, void* bytes, size_t count) {
  char* next = static_cast<char*>(bytes);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, next + done, std::min(count - done, kMaxFileTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// WriteAll at `position` (pwrite(2)): the descriptor's own position does
// not move, so threads may write one file at different places.
inline bool WriteAllAt(int fd, const void* bytes, size_t count, off_t position, size_t* written = nullptr) {
  const char* next = static_cast<const char*>(bytes);
  size_t done = 0;
  bool ok = true;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, next + done, std::min(count - done, kMaxFileTransfer),
                               position + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return ok;
}

// ReadFull at `position` (pread(2)), the descriptor's position unmoved.
inline ssize_t ReadFullAt(int fd, void* bytes, size_t count, off_t position) {
  char* next = static_cast<char*>(bytes);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, next + done, std::min(count - done, kMaxFileTransfer),
                              position + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}
