// The allocations the patch appliers make: failure reported as a null
// pointer instead of an exception, with a seam that lets tests reach the
// no-memory paths. (Their files are ScopedFd, read with ReadFull and written
// with WriteAll: platform/os/scoped_fd.h.)
//
//   std::unique_ptr<uint8_t[]> buffer = TryAllocatePatchBytes(count);
//   if (!buffer) return kNoMemory;
//
// No state; callable from any thread.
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
