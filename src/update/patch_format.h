// The "BSDIFN40" binary patch: its 32-byte header and its 8-byte numbers.
// Both appliers read the patch through these; they trust nothing in it.
//
//   PatchHeader header;
//   if (!ReadPatchHeader(patch, length, &header)) return kBadHeader;
//   int64_t diffStart = kPatchHeaderSize + header.controlLength;
//   int64_t x = ReadPatchNumber(patch + kPatchHeaderSize);
//
// Layout: "BSDIFN40", control block length, diff block length, new file
// size, then the control triples, the diff block and the extra block.
// Pure functions; callable from any thread.
#pragma once

#include <cstdint>

inline constexpr char kPatchMagic[] = "BSDIFN40";
inline constexpr int64_t kPatchMagicSize = 8;
inline constexpr int64_t kPatchHeaderSize = 32;
inline constexpr int64_t kPatchNumberSize = 8;
inline constexpr int64_t kPatchTripleSize = 3 * kPatchNumberSize;

// Error numbers the apply step shows for a patch that cannot be used.
inline constexpr int kErrorPatchUnreadable = 10001;
inline constexpr int kErrorBadPatchHeader = 10002;

// One 8-byte number: bytes 0 to 3 are a little-endian 32-bit value taken as
// signed; bit 7 of byte 7 negates it; bytes 4 to 6 are not read. The result
// always lies in [-2^31, 2^31 - 1]: the one magnitude whose negation would
// not fit (2^31 with the sign set) stays -2^31.
int64_t ReadPatchNumber(const uint8_t* bytes);

struct PatchHeader {
  int64_t controlLength = 0;
  int64_t diffLength = 0;
  int64_t newSize = 0;

  bool NonNegative() const { return controlLength >= 0 && diffLength >= 0 && newSize >= 0; }
};

// True when the patch is at least kPatchHeaderSize bytes and starts with
// kPatchMagic.
bool HasPatchMagic(const uint8_t* patch, int64_t length);

// The three header numbers as they stand (negative ones included).
// REQUIRES: length >= kPatchHeaderSize.
PatchHeader PeekPatchHeader(const uint8_t* patch);

// HasPatchMagic and PeekPatchHeader with every number non-negative; the
// header is stored only then.
bool ReadPatchHeader(const uint8_t* patch, int64_t length, PatchHeader* header);

// The largest new file the patch can describe: every new byte comes from the
// diff reader (which runs from the diff block to the patch's end) or from the
// extra reader (from the extra block to the end). A header whose new size is
// above this cannot be completed, so nothing that large need be allocated.
// REQUIRES: a header from ReadPatchHeader of a patch of `length` bytes.
int64_t MaxNewSizeOfPatch(const PatchHeader& header, int64_t length);
