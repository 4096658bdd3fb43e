/*
 * Turns a failed allocation into a null pointer and counts down an optional limit shared by all
 * callers, which a test scope sets and its destructor lifts.
 */
#include "update/patch_allocation.h"

#include <atomic>
#include <new>

namespace {

// Allocations left before TryAllocatePatchBytes fails; negative: no limit.
std::atomic<int> g_allocationsLeft{-1};

}  // namespace

std::unique_ptr<uint8_t[]> TryAllocatePatchBytes(int64_t count) {
  // Cast to size_t, -1 would become the largest size.
  if (count < 0) return nullptr;
  int left = g_allocationsLeft.load(std::memory_order_relaxed);
  if (left == 0) return nullptr;
  if (left > 0) g_allocationsLeft.store(left - 1, std::memory_order_relaxed);
  try {
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ScopedPatchAllocationFailureForTesting::ScopedPatchAllocationFailureForTesting(int successes) {
  // A negative value would mean no limit, so it becomes 0.
  g_allocationsLeft.store(successes < 0 ? 0 : successes);
}

ScopedPatchAllocationFailureForTesting::~ScopedPatchAllocationFailureForTesting() { g_allocationsLeft.store(-1); }
