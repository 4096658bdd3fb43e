// The processes that hold a file, found through /proc, and the shutting down
// of those holders when every one of them runs from a given folder: what
// the update's apply step does when another program keeps a game file it
// must replace.
//
//   std::vector<os::FileHolder> holders = os::ListFileHolders("/games/v/data.bin");
//   std::string names;
//   if (os::ShutDownFileHolders("/games/v/data.bin", "/games/v", &names)) { /* try again */ }
//
// A process holds a file when one of its descriptors is open on it or it
// has the file mapped into memory; files are compared by device and inode,
// so any spelling of the path finds them. Processes we may not inspect
// (another user's, without privileges) are not seen.
//
// Thread rules: no state; any thread. ShutDownFileHolders blocks for the
// bounded wait it states.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace os {

struct FileHolder {
  int pid = 0;
  // The program the process runs (absolute, links resolved); "" when it
  // cannot be read.
  std::string executablePath;
  // The program's file name, or the process's own name when the program
  // cannot be read.
  std::string name;
};

// The processes holding `path`, by ascending process id; the calling process
// too when it holds the file. Empty when the file does not exist.
std::vector<FileHolder> ListFileHolders(const std::string& path);

// The absolute program path of process `pid` ("" when it does not exist or
// may not be inspected).
std::string ProcessExecutablePath(int pid);

// True when `path` lies below `folder`: the folder with its trailing "/"
// removed is a leading part of the path and is followed there by "/". An
// empty folder, or one of "/" only, contains nothing. Case-sensitive, as the
// file system is. A pure function.
bool IsPathBelowFolder(const std::string& path, const std::string& folder);

// True when `folder` is the root of a file system: "/" or a mount point.
// Such a folder holds other programs than one installation, so it never
// admits holders to be shut down. True also when the folder cannot be
// examined.
bool IsFileSystemRoot(const std::string& folder);

// True when process `pid` runs a program below `folder` (resolved to its
// absolute form, links included). False for pid 0 or less, an empty folder,
// one that cannot be resolved, or a file-system root.
bool ProcessRunsInFolder(int pid, const std::string& folder);

// Sends SIGTERM to each process and waits up to `limit` until all have
// ended (a process left unreaped by its parent counts as ended). True when
// all ended in time.
bool TerminateAndWait(const std::vector<int>& pids, std::chrono::milliseconds limit);

// The time ShutDownFileHolders waits for the holders to end.
inline constexpr std::chrono::milliseconds kHolderShutdownWait{10000};

// Lists the holders of `path` and appends each one's name to `names`
// (joined by ", "). Shuts them down (TerminateAndWait, kHolderShutdownWait)
// only when there is at least one, none is the calling process and every
// one runs in `folder` (ProcessRunsInFolder). True only when they were shut
// down and all have ended.
bool ShutDownFileHolders(const std::string& path, const std::string& folder, std::string* names);

}  // namespace os
