// Locked game files during the apply step: the programs that keep a file the
// update must replace are asked to end, but only when every one of them is
// part of the game installation and none is the launcher.
//
//   std::string names;
//   if (ShutdownLockingProcesses(target, gameFolder, &names)) { /* one more move */ }
//   else { /* the failure names `names` */ }
//
// Thread rules: no state; any thread (the apply step calls it on thread 1,
// which it blocks for the holders' bounded wait).
#pragma once

#include <string>

// Appends the names of the processes holding `file` to `names` (", "
// between them). True only when at least one holds it, none is this
// process, every one runs from `gameFolder`, and all have ended after being
// asked to. A game folder that is a file-system root admits no process.
bool ShutdownLockingProcesses(const std::wstring& file, const std::wstring& gameFolder, std::string* names);

// True when process `pid` runs a program inside `folder`. False for pid 0,
// an empty folder or a file-system root.
bool IsProcessInFolder(int pid, const std::wstring& folder);
