// The launcher's self-replacement: files of the launcher's own update that
// the running launcher must not overwrite (its program and the browser
// runtime) wait in the update folder, and a copy of the launcher,
// "launcher_temp.exe", started in the "replace" mode when the launcher ends,
// puts them in place and then deletes itself.
//
//   // at exit or at the restart after a launcher update (thread 0):
//   if (!StartSelfReplace(GetProgramDir(), "./launcher.exe", launcherStaged)) { ... }
//
//   // process entry, "replace" mode (never returns):
//   RunReplaceMode(line.replaceSource, line.replaceTarget, line.runAfter);
//
// The replace copy is started as ./launcher_temp.exe with the words
// replace <source> <target> <program>: source and target are
// ./update/launcher.exe and ./launcher.exe when a new launcher was staged,
// else empty; program is ./launcher.exe or empty. The replace mode accepts
// only these fixed names, so its command line cannot steer a copy or a start
// anywhere else. It waits (at most 30 s) until the exiting launcher has let
// its single-instance lock go, copies each file through a temporary file
// that is checked against the source and renamed into place with the
// target's execute bits kept, and lists the browser files it could not
// copy in "cef_update.txt" again for a later run. Paths in the staged lists
// never leave the program folder.
//
// Thread rules: StartSelfReplace runs on thread 0 and starts at most one
// replace copy per process. The replace mode runs alone in its process,
// without threads, windows or network.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/fonts.h"

inline constexpr char kReplaceCopyName[] = "launcher_temp.exe";
// The three fixed paths of the replace command line, relative to the
// program folder.
inline constexpr char kReplaceStagedLauncher[] = "./update/launcher.exe";
inline constexpr char kReplaceLauncher[] = "./launcher.exe";
// The staged-file lists in the update folder: JSON arrays of paths relative
// to the update folder, which are also their paths in the program folder.
inline constexpr char kCefUpdateListName[] = "cef_update.txt";
inline constexpr char kFontUpdateListName[] = "font_update.txt";

// The replace copy's words after its program name: "replace", then source
// and target (the fixed paths when `launcherStaged`, else ""), then
// `program`.
std::vector<std::string> BuildReplaceArguments(const std::string& program, bool launcherStaged);

// Copies `programFolder`/launcher.exe to `programFolder`/launcher_temp.exe
// and starts that copy with BuildReplaceArguments(program, launcherStaged)
// in `programFolder`, without waiting. True when the copy was started.
// Once one has started, every later call in the process does nothing and
// returns false; a failed start leaves the next call free to try again.
bool StartSelfReplace(const std::string& programFolder, const std::string& program,
                      bool launcherStaged);

// What the browser-file pass did.
struct StagedFilesResult {
  bool listRead = false;             // "cef_update.txt" was read
  int copied = 0;                    // entries put in place (their staged file deleted)
  std::vector<std::string> failed;   // kept in the list for a later run
  std::vector<std::string> refused;  // entries that would leave the folder; dropped
};

// Puts each file listed in `programFolder`/update/cef_update.txt from the
// update folder into the program folder at the same relative path, making
// its folder first. A file put in place is deleted from the update folder.
// The list is deleted when nothing failed; otherwise it is rewritten with
// the entries that failed and whose staged file is still there. Nothing
// happens when the list cannot be read.
StagedFilesResult ApplyCefUpdate(const std::string& programFolder);

// What the replace command line asks for, reduced to the fixed names: the
// staged launcher is copied only when source and target are exactly the
// fixed paths ("\" counts as "/"), and the launcher is started afterwards
// only when program is exactly ./launcher.exe. Any other text asks for
// nothing.
struct ReplacePlan {
  bool copyLauncher = false;
  bool runLauncher = false;
};
ReplacePlan PlanReplace(const std::wstring& source, const std::wstring& target,
                        const std::wstring& program);

// Calls `stillRunning` every `poll` until it answers false or `limit` has
// passed. True when it answered false.
bool WaitWhile(const std::function<bool()>& stillRunning, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll);

struct ReplaceOutcome {
  bool oldLauncherEnded = false;
  bool launcherCopied = false;  // only when the plan asked for it
  StagedFilesResult cef;
  FontUpdateResult fonts;
  bool launcherStarted = false;  // only when the plan asked for it
};

// The replace mode's work in `programFolder`, in order: wait while
// `oldLauncherRunning` (at most `waitLimit`), copy the staged launcher over
// the launcher, ApplyCefUpdate, ApplyFontUpdate (into the user's font
// folder), start the launcher.
ReplaceOutcome RunReplaceWork(const ReplacePlan& plan, const std::string& programFolder,
                              const std::function<bool()>& oldLauncherRunning,
                              std::chrono::milliseconds waitLimit);

// The "replace" mode of the process entry: RunReplaceWork in the current
// folder, waiting for the exiting launcher's single-instance lock, then
// DeleteSelfAndExit.
[[noreturn]] void RunReplaceMode(const std::wstring& source, const std::wstring& target,
                                 const std::wstring& program);

// Deletes `ownPath` when its file name is "launcher_temp.exe"; any other
// program is never deleted, so a launcher started in the replace mode by
// hand keeps its file. True when the file was deleted.
bool DeleteReplaceCopyFile(const std::string& ownPath);

// Ends the replace copy with exit code 0 after deleting its own program
// file (DeleteReplaceCopyFile of the running executable). The running
// program can unlink its own file directly; the process keeps its image
// until it ends, so no helper process is needed. Does not return.
[[noreturn]] void DeleteSelfAndExit();
