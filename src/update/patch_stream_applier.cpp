#include "update/patch_stream_applier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/os/error_numbers.h"
#include "platform/os/scoped_fd.h"
#include "platform/os/wide_text.h"
#include "update/patch_block_stream.h"
#include "update/patch_cancel_flag.h"
#include "update/patch_container.h"
#include "update/patch_file_open.h"
#include "update/patch_format.h"
#include "update/patch_allocation.h"

namespace {

// True when `path` names the file open as `fd` (the same file under
// another name counts too).
bool IsOpenFile(const std::string& path, int fd) {
  struct stat named, open;
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// The triple loop; returns 0 when the new file is complete, else a
// PatchLoopError.
int RunTriples(int oldFile, int64_t oldSize, int newFile, int64_t newSize, const uint8_t* patch,
               int64_t length, const PatchHeader& header, uint8_t* newBuffer, uint8_t* oldBuffer) {
  const int64_t diffStart = kPatchHeaderSize + header.controlLength;
  PatchBlockStream diff(patch, length, diffStart);
  PatchBlockStream extra(patch, length, diffStart + header.diffLength);
  // n never exceeds newSize; o moves by at most 2^32 a triple and there are
  // fewer than 2^27 triples in a patch below 2^31 bytes, so it stays far
  // inside 64 bits.
  int64_t n = 0;
  int64_t o = 0;
  int64_t c = kPatchHeaderSize;
  int idle = 0;
  for (;;) {
    // The triples run on from offset 32 whatever the control length says.
    if (length - c < kPatchTripleSize) return kPatchLoopControlEnded;
    const int64_t x = ReadPatchNumber(patch + c);
    const int64_t y = ReadPatchNumber(patch + c + kPatchNumberSize);
    const int64_t z = ReadPatchNumber(patch + c + 2 * kPatchNumberSize);
    c += kPatchTripleSize;
    // A triple that writes nothing only moves the old position; bsdiff
    // makes one now and then, never a long run. A run without end cannot
    // finish the new file: it ends as control data that ran out would.
    idle = x == 0 && y == 0 ? idle + 1 : 0;
    if (idle > kPatchIdleTripleLimit) return kPatchLoopControlEnded;

    if (x < 0 || y < 0 || n + x > newSize) return kPatchLoopBadLengthX;
    if (diff.CopyBlocks(x, newFile, n, oldFile, oldSize, o, newBuffer, oldBuffer) < 0) {
      return kPatchLoopDiffCopyFailed;
    }
    n += x;
    if (n + y > newSize) return kPatchLoopBadLengthY;
    if (extra.CopyBlocks(y, newFile, n, kNoPatchFile, 0, 0, newBuffer, nullptr) < 0) {
      return kPatchLoopExtraCopyFailed;
    }
    if (PatchCancelFlag.load(std::memory_order_relaxed)) return kPatchLoopCancelled;
    n += y;
    o += x + z;
    if (n == newSize) return 0;
  }
}

}  // namespace

int32_t ApplyPatchStream(int oldFile, int64_t oldSize, int newFile, int64_t newSize, const uint8_t* patch,
                         int64_t patchLength, int* error) {
  *error = 0;
  PatchHeader header;
  if (!ReadPatchHeader(patch, patchLength, &header)) {
    *error = kErrorBadPatchHeader;
    return kPatchStreamBadHeader;
  }
  if (kPatchHeaderSize + header.controlLength > patchLength) {
    *error = kErrorBadPatchHeader;
    return kPatchControlPastEnd;
  }
  if (kPatchHeaderSize + header.controlLength + header.diffLength > patchLength) {
    *error = kErrorBadPatchHeader;
    return kPatchDiffPastEnd;
  }

  const int64_t piece = PatchPieceSize();
  std::unique_ptr<uint8_t[]> newBuffer = TryAllocatePatchBytes(piece);
  if (!newBuffer) {
    *error = os::kErrorNotEnoughMemory;
    return kPatchNoNewBuffer;
  }
  std::unique_ptr<uint8_t[]> oldBuffer = TryAllocatePatchBytes(piece);
  if (!oldBuffer) {
    *error = os::kErrorNotEnoughMemory;
    return kPatchNoOldBuffer;
  }

  if (newSize <= 0) return kPatchApplied;
  *error = RunTriples(oldFile, oldSize, newFile, newSize, patch, patchLength, header, newBuffer.get(),
                      oldBuffer.get());
  return *error >= 0 ? kPatchApplied : kPatchTripleLoopFailed;
}

int32_t ApplyPatchFile(const std::string& oldPath, const std::string& newPath, const std::string& patchPath,
                       int* error) {
  *error = 0;
  std::unique_ptr<uint8_t[]> patch;
  int64_t length = 0;
  {
    ScopedFd patchFile(OpenPatchFileForReading(patchPath));
    if (patchFile.get() < 0) {
      *error = os::LastWindowsError();
      return kPatchFileUnreadable;
    }
    if (ReadPatchContainer(patchFile.get(), &patch, &length, error) != kPatchContainerRead) {
      if (*error == 0) *error = kErrorPatchUnreadable;
      return kPatchFileUnreadable;
    }
  }

  PatchHeader header;
  if (!ReadPatchHeader(patch.get(), length, &header)) {
    *error = kErrorBadPatchHeader;
    return kPatchBadHeader;
  }

  ScopedFd oldFile(OpenWithSharingRetries([&] { return OpenPatchFileForReading(oldPath); }, error));
  if (oldFile.get() < 0) return kPatchOldFileUnopened;
  int64_t oldSize = 0;
  if (!PatchFileSize(oldFile.get(), &oldSize, error)) return kPatchOldFileUnopened;

  // Creating the new file empties it: the old file under its own or another
  // name would be lost before it was read.
  if (IsOpenFile(newPath, oldFile.get())) {
    *error = os::kErrorSharingViolation;
    return kPatchNewFileUncreated;
  }
  ScopedFd newFile(OpenWithSharingRetries([&] { return CreatePatchFileForWriting(newPath); }, error));
  if (newFile.get() < 0) return kPatchNewFileUncreated;

  return ApplyPatchStream(oldFile.get(), oldSize, newFile.get(), header.newSize, patch.get(), length, error);
}

int32_t ApplyPatchFileW(const std::wstring& oldPath, const std::wstring& newPath, const std::wstring& patchPath,
                        int* error) {
  return ApplyPatchFile(os::WideToUtf8(oldPath), os::WideToUtf8(newPath), os::WideToUtf8(patchPath), error);
}
