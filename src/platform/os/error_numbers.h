// The one table from errno values to the Windows error numbers that the
// launcher's messages and retry rules speak of ("errno:32" is a sharing
// violation, 5 access denied, 2 file not found, 112 disk full ...).
//
//   if (::open(path, O_RDONLY) < 0) text += std::to_string(os::WindowsErrorFromErrno(errno));
//   os::LastWindowsError();   // the same for the calling thread's errno
//
// Thread-safe; no state.
#pragma once

namespace os {

// Windows error numbers the launcher names.
enum WindowsError : int {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorOutOfMemory = 14,
  // A move that would have to copy between file systems (EXDEV, which the
  // errno table leaves to the callers that move files).
  kErrorNotSameDevice = 17,
  kErrorWriteProtect = 19,
  kErrorReadFault = 30,
  kErrorGenFailure = 31,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorDirNotEmpty = 145,
  kErrorAlreadyExists = 183,
  kErrorFilenameTooLong = 206,
  kErrorDirectory = 267,
  kErrorIoDevice = 1117,
};

// Maps an errno value to its Windows error number; an errno without a
// counterpart maps to kErrorGenFailure (31). 0 maps to 0.
int WindowsErrorFromErrno(int err);

// WindowsErrorFromErrno(errno) of the calling thread.
int LastWindowsError();

// What a Windows error number means, in a few English words for error
// texts ("the disk is write-protected" for 19); "" for a number the table
// does not know.
const char* WindowsErrorText(int windowsError);

}  // namespace os
