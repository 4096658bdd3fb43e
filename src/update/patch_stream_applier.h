// The streaming patch applier: turns the old file into the new file through
// a "BSDIFN40" patch with file descriptors, writing the new file in pieces
// of at most PatchPieceSize() bytes. Needs its two piece buffers and the
// patch in memory, whatever the file sizes. The apply step uses it unless
// the server's patch option asks for the whole-file applier.
//
//   int error = 0;
//   int32_t result = ApplyPatchFile("./launcher.exe", "./update/launcher.exe.new",
//                                   "./update/launcher.exe.patch", &error);
//   if (result != kPatchApplied) ShowFailure(result, error);
//
// Checks the patch's structure, not the MD5 of the result. A failed apply
// leaves a partly written new file behind. Stops at the next piece or
// control triple once PatchCancelFlag is set.
//
// Thread rules: keeps no state between calls; any thread (the apply step
// calls it on thread 1).
#pragma once

#include <cstdint>
#include <string>

// Results of ApplyPatchFile and ApplyPatchStream, with the error number each
// hands out.
enum PatchApplyResult : int32_t {
  kPatchApplied = 0,              // 0
  kPatchFileUnreadable = -1,      // the Windows error, 8 for no memory, else 10001
  kPatchBadHeader = -2,           // 10002
  kPatchOldFileUnopened = -3,     // the Windows error (223 for a file of 2 GiB or more)
  kPatchNewFileUncreated = -4,    // the Windows error
  kPatchStreamBadHeader = -6,     // 10002 (ApplyPatchStream only)
  kPatchControlPastEnd = -8,      // 10002
  kPatchDiffPastEnd = -9,         // 10002
  kPatchNoNewBuffer = -10,        // 8
  kPatchNoOldBuffer = -11,        // 8
  kPatchTripleLoopFailed = -12,   // one of the loop errors below
};

// The error number of kPatchTripleLoopFailed: where the loop stopped.
enum PatchLoopError : int {
  kPatchLoopControlEnded = -1,    // fewer than 8 bytes left for a number, or
                                  // more than kPatchIdleTripleLimit triples in
                                  // a row that write nothing
  kPatchLoopBadLengthX = -2,      // x or y negative, or the new file too long after x
  kPatchLoopDiffCopyFailed = -3,  // the diff copy failed or was cancelled
  kPatchLoopBadLengthY = -4,      // the new file too long after y
  kPatchLoopExtraCopyFailed = -5, // the extra copy failed or was cancelled
  kPatchLoopCancelled = -6,       // PatchCancelFlag found set after a triple
};

// Triples in a row that write nothing (x = y = 0) before the loop gives up.
inline constexpr int kPatchIdleTripleLimit = 1024;

// Applies `patch` (its header included) between two open files: the old
// file of `oldSize` bytes is read from its start, the new file written from
// position 0 up to `newSize` bytes (the patch header's new size). Returns
// one of the results above with `error` set as listed; nothing is done for
// a new size of 0 or less.
int32_t ApplyPatchStream(int oldFile, int64_t oldSize, int newFile, int64_t newSize, const uint8_t* patch,
                         int64_t patchLength, int* error);

// Reads the patch container at `patchPath`, opens the old file and creates
// the new file (each with up to 3 tries, 1 s apart, on sharing, lock and
// access errors), and applies the patch by ApplyPatchStream. A new path
// that names the old file (itself, or a link to it) is refused with -4 and
// the sharing error 32 before anything is written; the old file stays as
// it was. Narrow paths are UTF-8.
int32_t ApplyPatchFile(const std::string& oldPath, const std::string& newPath, const std::string& patchPath,
                       int* error);
int32_t ApplyPatchFileW(const std::wstring& oldPath, const std::wstring& newPath, const std::wstring& patchPath,
                        int* error);
