/*
 * Decodes the header and numbers of a binary patch from memory. ReadPatchHeader checks length and
 * magic before it decodes, since PeekPatchHeader reads all 32 bytes unchecked.
 */
#include "update/patch_format.h"

#include <algorithm>
#include <cstring>

int64_t ReadPatchNumber(const uint8_t* bytes) {
  const uint32_t magnitude = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  // C8 00 00 00 gives 200, or -200 with the top bit of byte 7 set.
  const int64_t value = static_cast<int32_t>(magnitude);
  if ((bytes[7] & 0x80) == 0) return value;
  return value == INT32_MIN ? value : -value;
}

bool HasPatchMagic(const uint8_t* patch, int64_t length) {
  return patch != nullptr && length >= kPatchHeaderSize &&
         std::memcmp(patch, kPatchMagic, kPatchMagicSize) == 0;
}

PatchHeader PeekPatchHeader(const uint8_t* patch) {
  PatchHeader header;
  header.controlLength = ReadPatchNumber(patch + 8);
  header.diffLength = ReadPatchNumber(patch + 16);
  header.newSize = ReadPatchNumber(patch + 24);
  return header;
}

bool ReadPatchHeader(const uint8_t* patch, int64_t length, PatchHeader* header) {
  if (!HasPatchMagic(patch, length)) return false;
  const PatchHeader read = PeekPatchHeader(patch);
  // One negative number rejects the header, and the caller's copy stays unchanged.
  if (!read.NonNegative()) return false;
  *header = read;
  return true;
}

int64_t MaxNewSizeOfPatch(const PatchHeader& header, int64_t length) {
  // All terms are below 2^31, so the sums fit easily in 64 bits.
  const int64_t diffStart = kPatchHeaderSize + header.controlLength;
  const int64_t extraStart = diffStart + header.diffLength;
  // Control 24, diff 10 and length 96 put the blocks at 56 and 66, giving 40 + 30 = 70.
  return std::max<int64_t>(0, length - diffStart) + std::max<int64_t>(0, length - extraStart);
}
