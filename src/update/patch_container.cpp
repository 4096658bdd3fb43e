/*
 * Turns an open container into a binary patch in memory. The reader takes the two sizes and the
 * packed bytes in file order, then inflates them, with a second try in a larger buffer if the
 * first is too small. Sizes are compared with the format limit, the rest of the file and the
 * possible inflation before they set a buffer size. A failure returns at once, so the result code
 * tells which step stopped it.
 */
#include "update/patch_container.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "platform/os/error_numbers.h"
#include "platform/os/scoped_fd.h"
#include "update/patch_allocation.h"

namespace {

// Inflates `packed` into a new buffer of `capacity` bytes. Returns zlib's
// code; `inflated` gets the bytes produced on Z_OK.
int Inflate(const uint8_t* packed, int64_t packedSize, int64_t capacity, std::unique_ptr<uint8_t[]>* out,
            int64_t* inflated, bool* noMemory) {
  *out = TryAllocatePatchBytes(capacity);
  if (!*out) {
    *noMemory = true;
    return Z_MEM_ERROR;
  }
  // In: the room in the buffer. Out: the bytes produced, which may be fewer.
  uLongf size = static_cast<uLongf>(capacity);
  const int code = ::uncompress(out->get(), &size, packed, static_cast<uLong>(packedSize));
  if (code != Z_OK) out->reset();
  *inflated = static_cast<int64_t>(size);
  return code;
}

// Each byte is widened before its shift, as a top byte of 0x80 or more would not fit a signed int.
// 88 13 00 00 gives 0x1388, or 5000.
uint32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Bytes between the descriptor's position and the end of a regular file, or
// -1 when that cannot be known (a pipe, a failed query).
int64_t BytesLeftInFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return -1;
  // A position past the end counts as 0 bytes left, not as a negative number, which would read as
  // unknown.
  return std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - position);
}

}  // namespace

// 100 packed bytes give 108,096. At the size limit the product is about 2.2 x 10^12, well within
// 64 bits.
int64_t MaxInflatedSize(int64_t packed) { return packed * 1040 + 4096; }

int32_t ReadPatchContainer(int fd, std::unique_ptr<uint8_t[]>* patch, int64_t* length, int* error) {
  // Cleared first, so that each early return below leaves a null patch of length 0.
  patch->reset();
  *length = 0;

  uint8_t field[4];
  int64_t got = ReadFull(fd, field, 4);
  if (got < 0) {
    *error = os::LastWindowsError();
    return kPatchContainerUnpackedSizeReadError;
  }
  if (got < 4) return kPatchContainerUnpackedSizeShort;
  // Widened from unsigned, so 0x80000000 stays a positive 2,147,483,648 and meets the limit check
  // below.
  const int64_t unpacked = LittleEndian32(field);

  got = ReadFull(fd, field, 4);
  if (got < 0) {
    *error = os::LastWindowsError();
    return kPatchContainerPackedSizeReadError;
  }
  if (got < 4) return kPatchContainerPackedSizeShort;
  const int64_t packedSize = LittleEndian32(field);

  if (packedSize > kPatchSizeLimit) {
    *error = os::kErrorNotEnoughMemory;
    return kPatchContainerPackedDataUnreadable;
  }
  const int64_t left = BytesLeftInFile(fd);
  // With -1 (a pipe) this check is skipped, and a short stream shows up after the read instead.
  if (left >= 0 && packedSize > left) return kPatchContainerPackedDataShort;
  std::unique_ptr<uint8_t[]> packed = TryAllocatePatchBytes(packedSize);
  if (!packed) {
    *error = os::kErrorNotEnoughMemory;
    return kPatchContainerPackedDataUnreadable;
  }
  got = ReadFull(fd, packed.get(), static_cast<size_t>(packedSize));
  if (got < 0) {
    *error = os::LastWindowsError();
    return kPatchContainerPackedDataUnreadable;
  }
  if (got < packedSize) return kPatchContainerPackedDataShort;

  // Checked after the packed data, so a container that is also cut short reports the short data.
  if (unpacked > kPatchSizeLimit) {
    *error = os::kErrorNotEnoughMemory;
    return kPatchContainerNotInflated;
  }
  // No stream of this size can fill `unpacked` bytes, so the inflated block
  // would come out short; no buffer beyond the ceiling is ever needed.
  const int64_t ceiling = MaxInflatedSize(packedSize);
  if (unpacked > ceiling) return kPatchContainerNotInflated;

  std::unique_ptr<uint8_t[]> out;
  int64_t inflated = 0;
  bool noMemory = false;
  // The 1,000 spare bytes let a stream that runs a little over its stated size pass at the first
  // try.
  int code = Inflate(packed.get(), packedSize, std::min(unpacked + 1000, ceiling), &out, &inflated, &noMemory);
  if (code == Z_BUF_ERROR) {
    // For a stated 3,000 and a real 5,000 bytes, the first buffer of 4,000 is too small and this
    // one of 6,000 is enough.
    code = Inflate(packed.get(), packedSize, std::min(2 * unpacked, ceiling), &out, &inflated, &noMemory);
  }
  if (noMemory) {
    *error = os::kErrorNotEnoughMemory;
    return kPatchContainerNotInflated;
  }
  // A stream may end properly and still be short, such as 5,000 bytes where 5,001 are stated.
  if (code != Z_OK || inflated < unpacked) return kPatchContainerNotInflated;

  *patch = std::move(out);
  *length = unpacked;
  return kPatchContainerRead;
}
