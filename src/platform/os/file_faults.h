// Moving, copying and opening files as the update's apply step needs them,
// with a seam through which tests make any of these operations fail with a
// chosen errno: a sharing violation (EBUSY:
// kErrorSharingViolation), a lock violation (EDEADLK: kErrorLockViolation),
// access denied (EACCES: 5), a full disk (ENOSPC: 112) or a move across
// file systems (EXDEV), although the tests run as root and on one disk.
//
//   int error = os::MoveFileReplacing("update/a.bin", "game/a.bin");
//   if (error != 0) error = os::CopyFileReplacing("update/a.bin", "game/a.bin");
//   if (error != 0) Fail(error);   // a Windows error number
//
//   // in a test:
//   os::ScopedFileFaultsForTesting faults([](os::FileOperation op, const std::string& path) {
//     return op == os::FileOperation::kMove && EndsWith(path, "a.bin") ? EBUSY : 0;
//   });
//
// What they promise: a copy never harms the old target before the new
// content is complete; it goes through the durable writer
// (durable_file.h), so the target holds either its old or its new content,
// also when the process is killed midway or the power fails.
//
// Thread rules: the operations may be called from any thread. The fault
// hook is installed by a test before the code under test runs; it is called
// on the thread doing the operation, under no lock of ours.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/os/error_numbers.h"

namespace os {

enum class FileOperation {
  kMove,  // path: the move's target
  kCopy,  // path: the copy's target
  kOpen,  // path: the file opened (also the source a copy reads)
  // Asked through FileFaultFor by code that writes downloaded blocks:
  kWrite,  // path: the file a block is written to
  kFlush,  // path: the file whose data is flushed to the disk
};

// Returns the errno value the operation on `path` is to fail with, or 0 to
// let it run.
using FileFaultHook = std::function<int(FileOperation operation, const std::string& path)>;

// Installs `hook` (an empty one removes it) for the lifetime of the object;
// one at a time (the end of any removes the hook).
class ScopedFileFaultsForTesting {
 public:
  explicit ScopedFileFaultsForTesting(FileFaultHook hook);
  ~ScopedFileFaultsForTesting();
  ScopedFileFaultsForTesting(const ScopedFileFaultsForTesting&) = delete;
  ScopedFileFaultsForTesting& operator=(const ScopedFileFaultsForTesting&) = delete;
};

// The errno an installed hook asks for `operation` on `path`; 0 without a
// hook. Other code that opens files calls it to take part in the seam.
int FileFaultFor(FileOperation operation, const std::string& path);

// Renames `from` over `to` (replacing a file there), then removes the
// temporary file a killed copy to `to` left beside it. Returns 0 or the
// Windows error number; a move across file systems gives
// kErrorNotSameDevice and leaves both files as they were.
int MoveFileReplacing(const std::string& from, const std::string& to);

// Copies the content of `from` to `to`, replacing it, through the durable
// writer; the new file gets the source's permission bits. Returns 0 or the
// Windows error number; on failure `to` is untouched and no temporary file
// is left.
int CopyFileReplacing(const std::string& from, const std::string& to);

// open(2) with O_CLOEXEC added, retried on EINTR, failing as the hook asks.
// Returns the descriptor or -1 with errno set.
int OpenFile(const std::string& path, int flags, mode_t mode = 0);

}  // namespace os
