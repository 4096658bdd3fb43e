// One reader of a binary patch's diff or extra block, and the copy of its
// bytes into the new file in pieces, each piece added (modulo 256) to the
// old file's bytes where it meets them.
//
//   PatchBlockStream diff(patch, length, kPatchHeaderSize + header.controlLength);
//   if (diff.CopyBlocks(x, newFd, n, oldFd, oldSize, o, newBuffer, oldBuffer) < 0) ...
//   PatchBlockStream extra(patch, length, extraStart);
//   if (extra.CopyBlocks(y, newFd, n, kNoPatchFile, 0, 0, newBuffer, nullptr) < 0) ...
//
// A reader moves forward as bytes are taken and fails only when the patch
// itself ends; the diff reader may run on into the extra block. Both buffers
// hold PatchPieceSize() bytes; no piece is larger. The old file is read and
// the new file written strictly forward within one copy.
//
// Thread rules: a reader belongs to the thread applying the patch. Does not
// own the patch bytes, the files or the buffers.
#pragma once

#include <cstdint>

// The largest piece the streaming applier moves at once and the size of each
// of its two buffers.
inline constexpr int64_t kPatchPieceSize = 52428800;

// "No old file" for the descriptor arguments.
inline constexpr int kNoPatchFile = -1;

// kPatchPieceSize, unless a test or fuzz target has chosen a smaller piece
// to keep its memory small.
int64_t PatchPieceSize();

// Sets the piece size for the scope's lifetime. REQUIRES: bytes > 0; no
// patch is being applied on another thread.
class ScopedPatchPieceSizeForTesting {
 public:
  explicit ScopedPatchPieceSizeForTesting(int64_t bytes);
  ~ScopedPatchPieceSizeForTesting();
  ScopedPatchPieceSizeForTesting(const ScopedPatchPieceSizeForTesting&) = delete;
  ScopedPatchPieceSizeForTesting& operator=(const ScopedPatchPieceSizeForTesting&) = delete;

 private:
  int64_t previous_;
};

class PatchBlockStream {
 public:
  // Reads patch[position, length). REQUIRES: 0 <= position <= length.
  PatchBlockStream(const uint8_t* patch, int64_t length, int64_t position)
      : patch_(patch), length_(length), position_(position) {}
  PatchBlockStream(const PatchBlockStream&) = delete;
  PatchBlockStream& operator=(const PatchBlockStream&) = delete;

  // Writes the next `count` bytes of the block to `newFile` at `newPosition`
  // (the file's current position when that is negative), each increased by
  // the old byte at oldPosition + i when `oldFile` is given and that
  // position lies in [0, oldSize). Moves in pieces of PatchPieceSize() and
  // stops with -1 after a full piece when PatchCancelFlag is set. Returns
  // `count`, or -1 when a full piece failed (or was cancelled, or a file
  // could not be positioned), -2 when the last short piece failed. A count
  // of 0 touches neither file.
  int64_t CopyBlocks(int64_t count, int newFile, int64_t newPosition, int oldFile, int64_t oldSize,
                     int64_t oldPosition, uint8_t* newBuffer, uint8_t* oldBuffer);

  // One piece of `count` bytes (at most PatchPieceSize()): taken from the
  // reader into `newBuffer`, increased by the old bytes at positions
  // [max(oldPosition, 0), min(oldPosition + count, oldSize)) read from
  // `oldFile`'s current position, and written at `newFile`'s position.
  // Returns `count`; -1 when the reader holds fewer bytes, -2 on an old-file
  // read error, -3 when the old file ends early, -4 on a write error, -5
  // when the new file takes fewer bytes.
  int64_t WriteBlock(int64_t count, int newFile, int oldFile, int64_t oldPosition, int64_t oldSize,
                     uint8_t* newBuffer, uint8_t* oldBuffer);

  // The position of the reader's next byte in the patch.
  int64_t position() const { return position_; }

 private:
  const uint8_t* patch_;
  int64_t length_;
  int64_t position_;
};
