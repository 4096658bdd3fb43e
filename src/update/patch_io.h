// The few I/O and memory steps the patch appliers share: reads and writes
// that go on past short transfers, and allocations that report failure as a
// null pointer instead of throwing.
//
//   std::unique_ptr<uint8_t[]> buffer = TryAllocatePatchBytes(count);
//   if (!buffer) return kNoMemory;
//   int64_t got = ReadPatchFileBytes(fd, buffer.get(), count);
//   if (got < 0) error = os::LastWindowsError();
//
// No state; callable from any thread. A ScopedPatchFd belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>

// A buffer of `count` bytes (contents unset), or null when it cannot be had
// or `count` is negative.
std::unique_ptr<uint8_t[]> TryAllocatePatchBytes(int64_t count);

// For the scope's lifetime, lets the next `successes` TryAllocatePatchBytes
// calls succeed and fails every later one, so that tests reach the
// no-memory paths. REQUIRES: no patch is applied on another thread.
class ScopedPatchAllocationFailureForTesting {
 public:
  explicit ScopedPatchAllocationFailureForTesting(int successes);
  ~ScopedPatchAllocationFailureForTesting();
  ScopedPatchAllocationFailureForTesting(const ScopedPatchAllocationFailureForTesting&) = delete;
  ScopedPatchAllocationFailureForTesting& operator=(const ScopedPatchAllocationFailureForTesting&) = delete;
};

// Reads up to `count` bytes from the descriptor's position, retrying short
// reads until `count` bytes or the end of the file. Returns the bytes read,
// or -1 on a read error (errno tells which) even when some were read.
int64_t ReadPatchFileBytes(int fd, uint8_t* bytes, int64_t count);

// Writes `count` bytes at the descriptor's position, retrying short writes.
// Returns the bytes written: fewer than `count` when the file took no more
// (a write error after some bytes, such as a full disk, ends it so), or -1
// when a write error came before any byte was written (errno tells which).
int64_t WritePatchFileBytes(int fd, const uint8_t* bytes, int64_t count);

// Closes the descriptor (when not negative) at the end of its scope.
class ScopedPatchFd {
 public:
  explicit ScopedPatchFd(int fd) : fd_(fd) {}
  ~ScopedPatchFd();
  ScopedPatchFd(const ScopedPatchFd&) = delete;
  ScopedPatchFd& operator=(const ScopedPatchFd&) = delete;

  int get() const { return fd_; }
  // Hands the descriptor to a callee that closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};
