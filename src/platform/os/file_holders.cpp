/*
 * Finds the processes that use a file by walking /proc, and ends them on request if they run from
 * a given folder. ListFileHolders compares the file's device and inode with the open descriptors
 * and mapped regions of each process. ShutDownFileHolders tests the program path of every holder
 * against the folder and sends signals only when all of them pass. Processes may end, or refuse
 * access, while /proc is read, so an unreadable descriptor or map counts as no match and not as an
 * error.
 */
#include "platform/os/file_holders.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace os {
namespace {

std::string ProcPath(int pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// The numeric entries of a /proc folder ("/proc" itself or a process's
// "fd" folder).
std::vector<long> NumericEntries(const std::string& folder) {
  // Stays empty when the folder cannot be opened, as for a process that has just ended or whose
  // descriptors this user may not see.
  std::vector<long> numbers;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return numbers;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long value = std::strtol(entry->d_name, &end, 10);
    // The whole name must be a number: "1234" is taken, "self" and "12a" are not.
    if (end != entry->d_name && *end == '\0' && value >= 0) numbers.push_back(value);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the holders come out by rising process id.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Resolves links, so that the result can be compared as text with paths from /proc. Empty when the
// path does not exist or cannot be resolved.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::string();
  return resolved;
}

bool HasOpenDescriptorOn(int pid, const struct stat& file) {
  const std::string folder = ProcPath(pid, "fd");
  for (long fd : NumericEntries(folder)) {
    struct stat target;
    // stat follows the /proc link to the open file itself, so a holder is found under another hard
    // link or an old name too. An inode number is unique only within its device, hence both
    // comparisons.
    if (::stat((folder + "/" + std::to_string(fd)).c_str(), &target) == 0 && target.st_dev == file.st_dev &&
        target.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// A line of /proc/<pid>/maps: range, permissions, offset, device
// ("major:minor" in hexadecimal), inode, then the path (may be absent).
bool HasMapped(int pid, const struct stat& file, const std::string& realPath) {
  // A mapping stays after its descriptor is closed, as with loaded libraries, so the descriptors
  // alone would miss such holders.
  std::ifstream maps(ProcPath(pid, "maps"));
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device;
    unsigned long long inode = 0;
    if (!(fields >> range >> permissions >> offset >> device >> inode) || inode != file.st_ino) continue;
    std::string mappedPath;
    // Skips the padding before the path and then takes the rest of the line, so blanks inside the
    // path are kept.
    std::getline(fields >> std::ws, mappedPath);
    unsigned int major = 0, minor = 0;
    const bool sameDevice = std::sscanf(device.c_str(), "%x:%x", &major, &minor) == 2 &&
                            makedev(major, minor) == file.st_dev;
    // Overlay file systems show the lower layer's device; the path decides
    // there.
    if (sameDevice || (!realPath.empty() && mappedPath == realPath)) return true;
  }
  return false;
}

std::string ProcessName(int pid, const std::string& executablePath) {
  // "/opt/game/tool" gives "tool". Without a slash rfind returns npos, and npos + 1 is 0, so the
  // whole text is the name.
  if (!executablePath.empty()) return executablePath.substr(executablePath.rfind('/') + 1);
  // Used when the exe link gave nothing; the kernel cuts this name to 15 characters.
  std::ifstream comm(ProcPath(pid, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

// Ended, or a zombie its parent has not reaped yet.
bool HasEnded(int pid) {
  // Signal 0 only asks whether the process exists. EPERM means that it does, so ESRCH alone counts
  // as ended.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat(ProcPath(pid, "stat"));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may contain ")" itself, so the state letter is
  // sought after the last one: "42 (a) b) Z 1" gives Z.
  const size_t close = text.rfind(')');
  // A stat file that cannot be opened counts as ended; one that opened but gave no usable text
  // counts as running, and TerminateAndWait asks again.
  if (close == std::string::npos) return !stat.is_open();
  const size_t state = text.find_first_not_of(' ', close + 1);
  return state != std::string::npos && (text[state] == 'Z' || text[state] == 'X');
}

}  // namespace

std::vector<FileHolder> ListFileHolders(const std::string& path) {
  std::vector<FileHolder> holders;
  struct stat file;
  if (path.empty() || ::stat(path.c_str(), &file) != 0) return holders;
  const std::string realPath = RealPath(path);
  for (long pid : NumericEntries("/proc")) {
    if (pid <= 0 || pid > INT_MAX) continue;
    const int id = static_cast<int>(pid);
    // The maps are read only for a process without a matching descriptor.
    if (!HasOpenDescriptorOn(id, file) && !HasMapped(id, file, realPath)) continue;
    FileHolder holder;
    holder.pid = id;
    holder.executablePath = ProcessExecutablePath(id);
    holder.name = ProcessName(id, holder.executablePath);
    holders.push_back(std::move(holder));
  }
  return holders;
}

std::string ProcessExecutablePath(int pid) {
  if (pid <= 0) return std::string();
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the path is built from the returned length.
  const ssize_t length = ::readlink(ProcPath(pid, "exe").c_str(), buffer, sizeof(buffer) - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  // A program replaced or removed while it runs keeps its old path with this
  // mark.
  static constexpr char kDeleted[] = " (deleted)";
  // sizeof counts the terminating zero: 11 less 1 leaves the 10 characters of the mark.
  static constexpr size_t kDeletedLength = sizeof(kDeleted) - 1;
  if (path.size() > kDeletedLength && path.compare(path.size() - kDeletedLength, kDeletedLength, kDeleted) == 0) {
    path.resize(path.size() - kDeletedLength);
  }
  return path;
}

// Compares text only, so links and ".." must be resolved beforehand. Trailing slashes of the
// folder do not matter, and the prefix must end at a slash: "/opt/game/bin/x" is below
// "/opt/game", "/opt/game2/x" is not. A folder of slashes alone, or an empty one, gives false.
bool IsPathBelowFolder(const std::string& path, const std::string& folder) {
  size_t length = folder.size();
  while (length > 0 && folder[length - 1] == '/') --length;
  if (length == 0) return false;
  return path.size() > length && path.compare(0, length, folder, 0, length) == 0 && path[length] == '/';
}

// A folder that cannot be resolved or examined also counts as a root, so that ProcessRunsInFolder
// refuses it.
bool IsFileSystemRoot(const std::string& folder) {
  const std::string resolved = RealPath(folder);
  if (resolved.empty() || resolved == "/") return true;
  struct stat self;
  struct stat parent;
  if (::stat(resolved.c_str(), &self) != 0 || ::stat((resolved + "/..").c_str(), &parent) != 0) return true;
  // A mount point lies on another device than its parent, and the top of the tree is its own
  // parent.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool ProcessRunsInFolder(int pid, const std::string& folder) {
  if (pid <= 0 || folder.empty()) return false;
  const std::string resolved = RealPath(folder);
  // Below a root nearly any program would qualify, so a root is refused as the folder.
  if (resolved.empty() || IsFileSystemRoot(resolved)) return false;
  return IsPathBelowFolder(ProcessExecutablePath(pid), resolved);
}

bool TerminateAndWait(const std::vector<int>& pids, std::chrono::milliseconds limit) {
  for (int pid : pids) {
    // kill(2) takes 0 and negative numbers for process groups or for all processes, so these are
    // passed over, and count as ended below.
    if (pid > 0) ::kill(pid, SIGTERM);
  }
  // The steady clock ignores changes of the system time. The processes are checked before the
  // deadline, so even a limit of 0 gets one check.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const bool allEnded = std::all_of(pids.begin(), pids.end(), [](int pid) { return pid <= 0 || HasEnded(pid); });
    if (allEnded) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// All or nothing: if one holder runs outside the folder, or is this process, nobody is signalled
// and the result is false. No holders at all gives false too. The names are appended to what the
// string already holds.
bool ShutDownFileHolders(const std::string& path, const std::string& folder, std::string* names) {
  const std::vector<FileHolder> holders = ListFileHolders(path);
  const int self = static_cast<int>(::getpid());
  bool allowed = !holders.empty();
  std::vector<int> pids;
  for (const FileHolder& holder : holders) {
    if (!holder.name.empty()) {
      if (!names->empty()) *names += ", ";
      *names += holder.name;
    }
    // The loop goes on after a refusal, so that names covers the remaining holders as well.
    if (holder.pid == self || !ProcessRunsInFolder(holder.pid, folder)) allowed = false;
    pids.push_back(holder.pid);
  }
  return allowed && TerminateAndWait(pids, kHolderShutdownWait);
}

}  // namespace os
