// Starting programs: an argument vector handed to posix_spawn, never a
// shell, and the command-line splitter that turns an argument text into
// that vector.
//
//   std::vector<std::string> args = os::SplitCommandLine("-replace \"a b\" c");
//   int pid = 0;
//   if (os::StartDetachedProcess("./launcher_temp.exe", args, "", &pid) != 0) ...
//
// Thread rules: thread-safe. Each started child is waited for by a detached
// thread of its own, so no zombie stays; callers must not wait for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// Splits an argument text into words as a Windows command line is split:
// blanks and tabs separate words; double quotes group (and are dropped);
// 2n backslashes before a quote give n backslashes, 2n+1 give n and a
// literal quote; "" inside quotes is a literal quote; other backslashes
// are literal. A pure function.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts `program` with argv = program, then `args`, the launcher's
// environment (the one kept by KeepEnvironmentForChildren when it was
// called), only descriptors 0-2 inherited, default signal handling, in
// `workingFolder` (the current folder when empty). A program text holding a
// "/" is found relative to the caller's current folder, not the working
// folder; a bare name is taken from the current folder when a file of that
// name is there, else looked up in that environment's PATH. Returns 0 and
// the child's pid (when `pid` is given), or the errno value of the failure.
// Takes a copy of the process environment as it is now; every program
// started through StartDetachedProcess from then on gets that copy, so
// later changes to the process environment (made for the browser engine,
// which runs inside this process and starts its own helpers) reach no
// other program. REQUIRES: called while no other thread reads or changes
// the environment (before the launcher's threads start). A second call
// keeps the first copy.
void KeepEnvironmentForChildren();

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, int* pid);

// Gives a regular file the execute permission of each class (owner, group,
// others) that may read it. Files fetched from the content servers carry no
// permissions, and a program there must still start, as any ".exe" does on
// the system the servers publish for. Returns 0, or the errno value.
int MakeExecutable(const std::string& path);

}  // namespace os
