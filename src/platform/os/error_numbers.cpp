/*
 * Translates errno values to Windows error numbers, and those to short English texts, through two
 * switches without state. The first folds several errno values into one number, so there is no way
 * back to the errno. The second also has texts for numbers the first does not return, such as the
 * one for a move between disks, which the moving code sets itself.
 */
#include "platform/os/error_numbers.h"

#include <cerrno>

namespace os {

int WindowsErrorFromErrno(int err) {
  switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    // A folder opened for writing therefore reads as access denied; kErrorDirectory is not a
    // result of this table.
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EROFS: return kErrorWriteProtect;
    // Linux gives ETXTBSY when the file of a running program is opened for writing, which matches
    // a file in use on Windows.
    case ETXTBSY:
    case EBUSY: return kErrorSharingViolation;
    // EWOULDBLOCK and EAGAIN are the same value on Linux, so a separate case for EAGAIN would not
    // compile there.
    case EWOULDBLOCK:
    case EDEADLK:
    case ENOLCK: return kErrorLockViolation;
    case EIO: return kErrorIoDevice;
    case ENOSYS:
    case EOPNOTSUPP: return kErrorNotSupported;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    // A used-up quota or file-size limit counts as a full disk: a write beyond RLIMIT_FSIZE gives
    // EFBIG and so 112.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ELOOP: return kErrorInvalidName;
    // EXDEV lands here as 31 unless the caller tests for it first.
    default: return kErrorGenFailure;
  }
}

// Call this directly after the failed operation, since a later library call may change errno.
int LastWindowsError() { return WindowsErrorFromErrno(errno); }

// The result points to a string literal: it is not null, stays valid and is not to be freed. 0 has
// no text of its own and gives "".
const char* WindowsErrorText(int windowsError) {
  switch (windowsError) {
    case kErrorInvalidFunction: return "the operation is not possible here";
    case kErrorFileNotFound: return "the file does not exist";
    case kErrorPathNotFound: return "the folder does not exist";
    case kErrorTooManyOpenFiles: return "too many files are open";
    case kErrorAccessDenied: return "access denied";
    case kErrorInvalidHandle: return "the file is not open";
    case kErrorNotEnoughMemory:
    case kErrorOutOfMemory: return "not enough memory";
    case kErrorWriteProtect: return "the disk is write-protected";
    case kErrorReadFault: return "the disk cannot be read";
    case kErrorGenFailure: return "the system reported a failure";
    case kErrorSharingViolation: return "the file is in use by another program";
    case kErrorLockViolation: return "the file is locked by another program";
    case kErrorHandleEof: return "the file ended early";
    case kErrorNotSupported: return "the file system does not support it";
    case kErrorNotSameDevice: return "the file cannot be moved to another disk";
    case kErrorFileExists:
    case kErrorAlreadyExists: return "the file exists already";
    case kErrorInvalidParameter: return "the request was not valid";
    case kErrorBrokenPipe: return "the connection ended";
    case kErrorDiskFull: return "the disk is full";
    case kErrorInvalidName: return "the name is not valid";
    case kErrorDirNotEmpty: return "the folder is not empty";
    case kErrorFilenameTooLong: return "the name is too long";
    case kErrorDirectory: return "the name is a folder";
    case kErrorIoDevice: return "the disk reported an input/output error";
    default: return "";
  }
}

}  // namespace os
