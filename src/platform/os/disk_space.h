// Disk questions about a path: its nearest existing part, the space of the
// file system that holds it, and that file system's mount point (what the
// launcher's texts call a "drive").
//
//   uint64_t total = 0, available = 0;
//   if (os::GetDiskSpace("/home/p/Games/new", &total, &available)) ...
//   std::string drive = os::MountPointOf("/home/p/Games");   // e.g. "/home"
//
// Paths use "/". No state; thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace os {

// The path itself when it exists, else its nearest existing parent ("." for
// a relative path none of whose parents exists, "/" for an absolute one).
// Empty for the empty path.
std::string NearestExistingPath(const std::string& path);

// statvfs of NearestExistingPath(path): total = f_blocks * f_frsize,
// available = f_bavail * f_frsize (what an unprivileged user may use).
// False for the empty path or when the query fails; outputs then untouched.
bool GetDiskSpace(const std::string& path, uint64_t* total, uint64_t* available);

// The mount point of the file system holding the path (its nearest existing
// part, links resolved), from /proc/self/mountinfo. Empty for the empty path
// or when it cannot be found.
std::string MountPointOf(const std::string& path);

}  // namespace os
