// The patch container: the file a ".patch" or ".zvdiff" download is. Two
// little-endian 32-bit sizes (unpacked, packed) and a zlib stream of the
// packed size; the stream inflates to the binary patch. Bytes after the
// stream are not read.
//
//   std::unique_ptr<uint8_t[]> patch;
//   int64_t length = 0;
//   int error = 0;
//   if (ReadPatchContainer(fd, &patch, &length, &error) != kPatchContainerRead) ...
//   // patch[0, length) is the binary patch; the caller owns it.
//
// The container is outside input: every size in it is checked before it is
// used, and no allocation exceeds what the sizes and the file can justify.
// No state; callable from any thread.
#pragma once

#include <cstdint>
#include <memory>

// Results of ReadPatchContainer.
enum PatchContainerResult : int32_t {
  kPatchContainerRead = 1,
  kPatchContainerUnpackedSizeReadError = -1,  // error: the Windows error
  kPatchContainerUnpackedSizeShort = -2,
  kPatchContainerPackedSizeReadError = -3,    // error: the Windows error
  kPatchContainerPackedSizeShort = -4,
  kPatchContainerPackedDataUnreadable = -5,   // error: 8 (no memory) or the Windows error
  kPatchContainerPackedDataShort = -6,
  kPatchContainerNotInflated = -7,            // error: 8 for no memory, else unchanged
};

// Every size in a patch file is below 2^31; larger sizes are refused.
inline constexpr int64_t kPatchSizeLimit = 0x7fffffff;

// A zlib stream of `packed` bytes cannot inflate to more than about
// 1032 x packed bytes (deflate's largest ratio); this bound, a little above
// it, caps the output buffers.
int64_t MaxInflatedSize(int64_t packed);

// Reads the container from the descriptor's position and inflates it. On
// kPatchContainerRead, `patch` holds at least `length` bytes (the unpacked
// size; inflated bytes beyond it are ignored). On failure `patch` is null.
// `error` is set only for a read error (the Windows error) or a refused or
// failed allocation (8); otherwise it keeps what the caller put there.
//
// Sizes outside the format (above kPatchSizeLimit) are refused as an
// allocation: a packed size gives -5, an unpacked size -7, both with error
// 8. A packed size larger than what is left of a regular file gives -6
// without allocating; an unpacked size above MaxInflatedSize of the packed
// size gives -7 (error unchanged), since no stream could fill it.
int32_t ReadPatchContainer(int fd, std::unique_ptr<uint8_t[]>* patch, int64_t* length, int* error);
