#include "update/patch_block_stream.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/os/scoped_fd.h"
#include "update/patch_cancel_flag.h"

namespace {

std::atomic<int64_t> g_pieceSize{kPatchPieceSize};

// out[i] += in[i] (modulo 256), in groups of 64 bytes the compiler turns
// into vector additions. The buffers never overlap.
void AddOldBytes(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t count) {
  int64_t i = 0;
  for (; i + 64 <= count; i += 64) {
    for (int j = 0; j < 64; ++j) out[i + j] = static_cast<uint8_t>(out[i + j] + in[i + j]);
  }
  for (; i < count; ++i) out[i] = static_cast<uint8_t>(out[i] + in[i]);
}

}  // namespace

int64_t PatchPieceSize() { return g_pieceSize.load(std::memory_order_relaxed); }

ScopedPatchPieceSizeForTesting::ScopedPatchPieceSizeForTesting(int64_t bytes)
    : previous_(g_pieceSize.exchange(bytes > 0 ? bytes : kPatchPieceSize)) {}

ScopedPatchPieceSizeForTesting::~ScopedPatchPieceSizeForTesting() { g_pieceSize.store(previous_); }

int64_t PatchBlockStream::CopyBlocks(int64_t count, int newFile, int64_t newPosition, int oldFile,
                                     int64_t oldSize, int64_t oldPosition, uint8_t* newBuffer,
                                     uint8_t* oldBuffer) {
  if (count < 0) return -1;
  // Nothing to copy asks nothing of the files: a patch of empty triples
  // must not cost a system call each.
  if (count == 0) return 0;
  if (newPosition >= 0 && ::lseek(newFile, newPosition, SEEK_SET) < 0) return -1;
  if (oldFile != kNoPatchFile) {
    // A copy that starts before the old file reads from its start. One that
    // starts at or past its end reads nothing at all, so the end serves as
    // well as a far position some file systems would refuse.
    const int64_t start = std::clamp<int64_t>(oldPosition, 0, std::max<int64_t>(oldSize, 0));
    if (::lseek(oldFile, start, SEEK_SET) < 0) return -1;
  }
  const int64_t piece = PatchPieceSize();
  int64_t done = 0;
  while (count - done >= piece) {
    if (WriteBlock(piece, newFile, oldFile, oldPosition, oldSize, newBuffer, oldBuffer) != piece) return -1;
    done += piece;
    oldPosition += piece;
    if (PatchCancelFlag.load(std::memory_order_relaxed)) return -1;
  }
  const int64_t rest = count - done;
  if (rest > 0 && WriteBlock(rest, newFile, oldFile, oldPosition, oldSize, newBuffer, oldBuffer) != rest) {
    return -2;
  }
  return count;
}

int64_t PatchBlockStream::WriteBlock(int64_t count, int newFile, int oldFile, int64_t oldPosition,
                                     int64_t oldSize, uint8_t* newBuffer, uint8_t* oldBuffer) {
  if (count < 0 || count > PatchPieceSize()) return -1;
  const int64_t taken = std::min(count, length_ - position_);
  if (taken > 0) std::memcpy(newBuffer, patch_ + position_, static_cast<size_t>(taken));
  position_ += std::max<int64_t>(taken, 0);
  if (taken < count) return -1;

  if (oldFile != kNoPatchFile && oldBuffer != nullptr) {
    const int64_t first = std::max<int64_t>(oldPosition, 0);
    const int64_t end = std::min(oldPosition + count, oldSize);
    if (end > first) {
      const int64_t got = ReadFull(oldFile, oldBuffer, static_cast<size_t>(end - first));
      if (got < 0) return -2;
      if (got < end - first) return -3;
      AddOldBytes(newBuffer + (first - oldPosition), oldBuffer, end - first);
    }
  }

  size_t written = 0;
  if (!WriteAll(newFile, newBuffer, static_cast<size_t>(count), &written)) return written == 0 ? -4 : -5;
  return count;
}
