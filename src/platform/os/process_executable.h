// Which program a running process executes, checked through /proc: the
// launcher sends the game client's messages only to windows of a process
// that runs the game's own program.
//
//   std::optional<int> pid = os::WindowProcessId(window);
//   if (pid && os::ProcessRunsProgram(*pid, "/games/Varnholt Game/ZELT.exe")) ...
//
// The comparison is by file identity (device and inode of /proc/<pid>/exe
// against the program file), so links and different spellings of one path
// agree, and a copy of the program elsewhere does not.
//
// Thread rules: no state; any thread.
#pragma once

#include <string>

namespace os {

// True when process `pid` exists, may be inspected by us, and executes the
// file `programPath`. False for a program file that does not exist.
bool ProcessRunsProgram(int pid, const std::string& programPath);

}  // namespace os
