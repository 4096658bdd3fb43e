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
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EROFS: return kErrorWriteProtect;
    case ETXTBSY:
    case EBUSY: return kErrorSharingViolation;
    case EWOULDBLOCK:
    case EDEADLK:
    case ENOLCK: return kErrorLockViolation;
    case EIO: return kErrorIoDevice;
    case ENOSYS:
    case EOPNOTSUPP: return kErrorNotSupported;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ELOOP: return kErrorInvalidName;
    default: return kErrorGenFailure;
  }
}

int LastWindowsError() { return WindowsErrorFromErrno(errno); }

}  // namespace os
