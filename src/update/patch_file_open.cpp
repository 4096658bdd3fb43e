/*
 * Opens patch files with POSIX calls and reports failures as Windows error numbers where the
 * caller asks for them. The two open functions try once, repeating only interrupted calls, and
 * leave errno set; OpenWithSharingRetries wraps such a function and turns errno into the number
 * that decides on another try.
 */
#include "update/patch_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/os/error_numbers.h"

namespace {

// An empty function stands for the real sleep. Being a local static, it exists from its first use.
std::function<void(int)>& RetrySleep() {
  static std::function<void(int)> sleep;
  return sleep;
}

bool IsRetriedError(int windowsError) {
  return windowsError == os::kErrorSharingViolation || windowsError == os::kErrorLockViolation ||
         windowsError == os::kErrorAccessDenied;
}

}  // namespace

int OpenPatchFileForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // Linux lets a folder be opened read-only, so it has to be recognised afterwards.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int CreatePatchFileForWriting(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenWithSharingRetries(const std::function<int()>& openOnce, int* windowsError) {
  for (int attempt = 1;; ++attempt) {
    const int fd = openOnce();
    if (fd >= 0) return fd;
    *windowsError = os::LastWindowsError();
    // The last try returns without waiting, so three failures cost two waits, 2 seconds in all.
    if (attempt >= kPatchOpenTries || !IsRetriedError(*windowsError)) return -1;
    if (RetrySleep()) {
      RetrySleep()(kPatchOpenRetryDelayMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPatchOpenRetryDelayMs));
    }
  }
}

bool PatchFileSize(int fd, int64_t* size, int* windowsError) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    *windowsError = os::LastWindowsError();
    return false;
  }
  if (st.st_size > 0x7fffffff) {
    *windowsError = kErrorFileTooLarge;
    return false;
  }
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

void SetPatchRetrySleepForTesting(std::function<void(int milliseconds)> sleep) { RetrySleep() = std::move(sleep); }
