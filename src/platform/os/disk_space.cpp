#include "platform/os/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace os {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Undoes the octal escapes ("\040" for a blank and the like) of a mountinfo
// field.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// True when `mount` is `path` or one of its parent folders.
bool IsPathPrefix(const std::string& mount, const std::string& path) {
  if (mount == "/") return true;
  return path.compare(0, mount.size(), mount) == 0 &&
         (path.size() == mount.size() || path[mount.size()] == '/');
}

}  // namespace

std::string NearestExistingPath(const std::string& path) {
  if (path.empty()) return std::string();
  std::string candidate = path;
  struct stat st;
  while (::stat(candidate.c_str(), &st) != 0) {
    while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
    size_t cut = candidate.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    candidate.resize(cut);
  }
  return candidate;
}

bool GetDiskSpace(const std::string& path, uint64_t* total, uint64_t* available) {
  std::string existing = NearestExistingPath(path);
  if (existing.empty()) return false;
  struct statvfs vfs;
  if (::statvfs(existing.c_str(), &vfs) != 0) return false;
  *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  *available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

std::string MountPointOf(const std::string& path) {
  std::string existing = NearestExistingPath(path);
  if (existing.empty()) return std::string();
  char resolved[PATH_MAX];
  if (::realpath(existing.c_str(), resolved) == nullptr) return std::string();
  const std::string full = resolved;

  // Field 5 of each line is the mount point; the longest one that holds the
  // path is its file system's (later mounts over the same point win ties).
  std::ifstream in("/proc/self/mountinfo");
  std::string line, best;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount;
    if (!(fields >> id >> parent >> device >> root >> mount)) continue;
    mount = UnescapeMountField(mount);
    if (IsPathPrefix(mount, full) && mount.size() >= best.size()) best = mount;
  }
  return best;
}

}  // namespace os
