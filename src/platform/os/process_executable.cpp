/*
 * Answers whether a process runs a given file from two stat calls, both of which follow links;
 * failure of either call counts as a no.
 */
#include "platform/os/process_executable.h"

#include <sys/stat.h>

namespace os {

bool ProcessRunsProgram(int pid, const std::string& programPath) {
  if (pid <= 0 || programPath.empty()) return false;
  struct stat image;
  struct stat program;
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  if (::stat(exe.c_str(), &image) != 0 || ::stat(programPath.c_str(), &program) != 0) {
    return false;
  }
  return S_ISREG(program.st_mode) && image.st_dev == program.st_dev &&
         image.st_ino == program.st_ino;
}

}  // namespace os
