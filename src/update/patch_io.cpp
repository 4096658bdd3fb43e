/*
 * Moves whole blocks through read and write, which may transfer less than asked, and allocates
 * buffers without throwing. A process-wide counter, normally -1 for no limit, lets tests make
 * allocations fail.
 */
#include "update/patch_io.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

namespace {

// Linux moves at most this much in one read(2) or write(2).
constexpr int64_t kMaxTransfer = 0x7ffff000;

// Allocations left before TryAllocatePatchBytes fails; negative: no limit.
std::atomic<int> g_allocationsLeft{-1};

}  // namespace

std::unique_ptr<uint8_t[]> TryAllocatePatchBytes(int64_t count) {
  if (count < 0) return nullptr;
  int left = g_allocationsLeft.load(std::memory_order_relaxed);
  if (left == 0) return nullptr;
  // Load and store are separate steps, so the count is exact only while one thread allocates.
  if (left > 0) g_allocationsLeft.store(left - 1, std::memory_order_relaxed);
  try {
    // A count of 0 still gives a non-null buffer, so null always means failure.
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ScopedPatchAllocationFailureForTesting::ScopedPatchAllocationFailureForTesting(int successes) {
  // A negative count becomes 0, as it would otherwise mean no limit.
  g_allocationsLeft.store(successes < 0 ? 0 : successes);
}

ScopedPatchAllocationFailureForTesting::~ScopedPatchAllocationFailureForTesting() { g_allocationsLeft.store(-1); }

int64_t ReadPatchFileBytes(int fd, uint8_t* bytes, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, bytes + done, static_cast<size_t>(std::min(count - done, kMaxTransfer)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t WritePatchFileBytes(int fd, const uint8_t* bytes, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, bytes + done, static_cast<size_t>(std::min(count - done, kMaxTransfer)));
    if (n < 0 && errno == EINTR) continue;
    // Bytes already written take precedence over the error, which the caller sees as a short
    // count.
    if (n < 0) return done > 0 ? done : -1;
    // Stops here, as a write that takes nothing could otherwise repeat forever.
    if (n == 0) break;
    done += n;
  }
  return done;
}

ScopedPatchFd::~ScopedPatchFd() {
  if (fd_ >= 0) ::close(fd_);
}
