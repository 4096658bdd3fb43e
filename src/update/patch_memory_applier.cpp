/*
 * Rebuilds a new file from an old one and a patch, with all three held in memory. ApplyPatchWhole
 * loads the patch container, then the old file, lets ApplyPatchMemory fill a buffer, and creates
 * the new file only once that has succeeded. ApplyPatchMemory checks the header against the
 * patch's length, then moves three cursors through the patch: control triples from offset 32, diff
 * bytes and extra bytes. A patch that cannot be opened or unpacked gives -1 with no message from
 * here; the other refusals print one first.
 */
#include "update/patch_memory_applier.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/os/scoped_fd.h"
#include "platform/os/wide_text.h"
#include "update/patch_allocation.h"
#include "update/patch_container.h"
#include "update/patch_file_open.h"
#include "update/patch_format.h"
#include "util/file_util.h"

namespace {

// Every message goes out at once, so that none is lost or reordered when the
// process ends or shares its output.
__attribute__((format(printf, 1, 2))) void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

int CorruptPatch() {
  Say("Corrupt patch\n");
  return -1;
}

// The checks ApplyPatchMemory makes before its loop, with their messages.
bool CheckPatchLayout(const uint8_t* patch, int64_t length, int64_t newSize) {
  // Has to come first: the magic and the header numbers are read from leading bytes that a null or
  // shorter patch lacks.
  if (patch == nullptr || length < kPatchHeaderSize) {
    Say("fread(%s)", "patchfile");
    return false;
  }
  if (!HasPatchMagic(patch, length)) {
    Say("Corrupt patch\n");
    return false;
  }
  const PatchHeader header = PeekPatchHeader(patch);
  if (header.newSize != newSize) {
    Say("Corrupt param of newsize\n");
    return false;
  }
  if (!header.NonNegative()) {
    Say("Corrupt patch\n");
    return false;
  }
  // With a control length of 25 the diff block starts at 32 + 25 = 57, past the end of a 56-byte
  // patch. A start equal to the length passes, since a block may be empty.
  const int64_t diffStart = kPatchHeaderSize + header.controlLength;
  if (diffStart > length) {
    Say("fseeko(%s, %lld)", "patchfile", static_cast<long long>(diffStart));
    return false;
  }
  const int64_t extraStart = diffStart + header.diffLength;
  if (extraStart > length) {
    Say("fseeko(%s, %lld)", "patchfile", static_cast<long long>(extraStart));
    return false;
  }
  return true;
}

}  // namespace

int ApplyPatchMemory(const uint8_t* old, int64_t oldSize, uint8_t* newBuffer, int64_t newSize,
                     const uint8_t* patch, int64_t patchLength) {
  if (!CheckPatchLayout(patch, patchLength, newSize)) return -1;
  // No triple is looked at for an empty new file, so even one with a negative x is accepted.
  if (newSize == 0) return 0;
  if (old == nullptr) oldSize = 0;

  const PatchHeader header = PeekPatchHeader(patch);
  int64_t diff = kPatchHeaderSize + header.controlLength;
  int64_t extra = diff + header.diffLength;
  int64_t n = 0;
  int64_t o = 0;  // bounded as in the streaming applier: far inside 64 bits
  int64_t c = kPatchHeaderSize;
  while (n < newSize) {
    // The bound is the patch's end, not the control length. Each round uses up 24 bytes, so
    // triples that write nothing still bring the loop to an end.
    if (patchLength - c < kPatchTripleSize) return CorruptPatch();
    const int64_t x = ReadPatchNumber(patch + c);
    const int64_t y = ReadPatchNumber(patch + c + kPatchNumberSize);
    const int64_t z = ReadPatchNumber(patch + c + 2 * kPatchNumberSize);
    c += kPatchTripleSize;
    if (x < 0 || y < 0 || n + x > newSize || patchLength - diff < x) return CorruptPatch();

    uint8_t* out = newBuffer + n;
    if (x > 0) std::memcpy(out, patch + diff, static_cast<size_t>(x));
    // Only old positions inside the old file are added; elsewhere the diff byte stands as it is.
    // With o = -3 and x = 6, p runs from 0 to 2 and changes out[3] to out[5].
    const int64_t first = std::max<int64_t>(o, 0);
    const int64_t end = std::min(o + x, oldSize);
    for (int64_t p = first; p < end; ++p) out[p - o] = static_cast<uint8_t>(out[p - o] + old[p]);
    diff += x;
    n += x;

    // Checked after n has moved by x: x = 2 and y = 2 with a new size of 3 fail here, as 2 + 2 >
    // 3.
    if (n + y > newSize || patchLength - extra < y) return CorruptPatch();
    if (y > 0) std::memcpy(newBuffer + n, patch + extra, static_cast<size_t>(y));
    extra += y;
    n += y;
    // Extra bytes do not move the old position. From o = 5, x = 2 and z = -5 lead back to 2.
    o += x + z;
  }
  return 0;
}

int ApplyPatchWhole(const std::string& oldPath, const std::string& newPath, const std::string& patchPath) {
  std::unique_ptr<uint8_t[]> patch;
  int64_t length = 0;
  {
    ScopedFd patchFile(OpenPatchFileForReading(patchPath));
    if (patchFile.get() < 0) return -1;
    int ignored = 0;
    if (ReadPatchContainer(patchFile.get(), &patch, &length, &ignored) != kPatchContainerRead) return -1;
  }
  if (length < kPatchHeaderSize) {
    Say("fread(%s)", patchPath.c_str());
    return -1;
  }
  PatchHeader header;
  if (!ReadPatchHeader(patch.get(), length, &header)) {
    Say("Corrupt patch\n");
    return -1;
  }

  std::unique_ptr<uint8_t[]> old;
  int64_t oldSize = 0;
  {
    ScopedFd oldFile(OpenPatchFileForReading(oldPath));
    int ignored = 0;
    uint32_t read = 0;
    if (oldFile.get() >= 0 && PatchFileSize(oldFile.get(), &oldSize, &ignored)) {
      // The descriptor is handed over by release(), so oldFile no longer owns it. A failed open,
      // size query or read leaves `old` null and shares one message.
      old = ReadHandleToBuffer(oldFile.release(), static_cast<uint32_t>(oldSize), &read);
    }
    if (!old) {
      Say("old file: %s", oldPath.c_str());
      return -1;
    }
  }

  // A new size the patch cannot supply would fail in ApplyPatchMemory;
  // fail the same way without allocating it.
  if (header.newSize > MaxNewSizeOfPatch(header, length)) {
    if (CheckPatchLayout(patch.get(), length, header.newSize)) Say("Corrupt patch\n");
    Say("bapatch failed:");
    return -1;
  }
  std::unique_ptr<uint8_t[]> newBytes = TryAllocatePatchBytes(header.newSize + 1);
  if (!newBytes) {
    Say("Failed to allocate memory for new");
    return -1;
  }
  if (ApplyPatchMemory(old.get(), oldSize, newBytes.get(), header.newSize, patch.get(), length) != 0) {
    Say("bapatch failed:");
    return -1;
  }

  // The result is complete by now, so a patch that fails to apply leaves an existing file at
  // newPath untouched.
  ScopedFd newFile(CreatePatchFileForWriting(newPath));
  if (newFile.get() < 0) {
    Say("failed to write new file: %s", newPath.c_str());
    return -1;
  }
  size_t written = 0;
  const bool complete = WriteAll(newFile.get(), newBytes.get(), static_cast<size_t>(header.newSize), &written);
  if (!complete && written == 0) {
    Say("failed to write to new file: %s", newPath.c_str());
    return -1;
  }
  if (!complete) {
    Say("failed to write to new file: %s, diff size(%u:%u)", newPath.c_str(), static_cast<unsigned>(written),
        static_cast<unsigned>(header.newSize));
    return -1;
  }
  return 0;
}

int ApplyPatchWholeW(const std::wstring& oldPath, const std::wstring& newPath, const std::wstring& patchPath) {
  return ApplyPatchWhole(os::WideToUtf8(oldPath), os::WideToUtf8(newPath), os::WideToUtf8(patchPath));
}
