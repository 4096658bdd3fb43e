/*
 * Installs the fetched game files in slices, one per tick. OnEnter fills the work list and loads
 * the apply record; ApplyGameUpdate then takes paths off the front, and ApplyGameFile patches if
 * needed, moves the file in and copies it to a second name. Failures collect in failures_ while
 * the remaining files go on, and FinishGameRun judges the run once the list is empty. The field
 * result links the steps: 0 is pending, 1 done, -1 failed, and the tick after it is set switches
 * state. Launcher mode does its whole step on entry and leaves OnTick only the switch.
 */
#include "update/apply_update_state.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <utility>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/trace_log.h"
#include "platform/base/thread_check.h"
#include "platform/os/durable_file.h"
#include "platform/os/error_numbers.h"
#include "platform/os/file_faults.h"
#include "platform/os/wide_text.h"
#include "update/apply_locked_files.h"
#include "update/apply_patch_refusals.h"
#include "update/error_texts.h"
#include "update/file_occupied_text.h"
#include "update/game_run_leftovers.h"
#include "update/game_update_names.h"
#include "update/patch_cancel_flag.h"
#include "update/patch_memory_applier.h"
#include "update/patch_stream_applier.h"
#include "update/state_factories.h"
#include "util/file_util.h"
#include "util/md5.h"
#include "util/paths.h"
#include "util/string_util.h"

namespace {

constexpr char kApplyListFile[] = "apply_list.txt";
constexpr char kTmpVersionMap[] = "tmp_version_map.txt";
constexpr char kVersionMap[] = "version_map.txt";
// Where a staged launcher waits in "update"; a game update never moves it.
constexpr char kStagedLauncherName[] = "launcher.exe";

// Each attempt is a move and then a copy, so a file that stays locked costs three of both, with
// two waits of kRetryDelayMs between them.
constexpr int kMoveAttempts = 3;
constexpr int kRetryDelayMs = 1000;
constexpr int kAfterShutdownDelayMs = 300;
constexpr uint32_t kSliceMs = 1000;
// Used when a patch applier fails without an error number, since 0 would read as success.
constexpr int32_t kWholePatchFailure = 10000;

// An empty function means the real sleep. The static is shared by every instance of the state.
std::function<void(int)>& SleepHook() {
  static std::function<void(int)> sleep;
  return sleep;
}

void Sleep(int milliseconds) {
  if (SleepHook()) {
    SleepHook()(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

std::string ApplyListPath() { return JoinPath(GetUpdateDir(), kApplyListFile); }

// Access denied is worth another attempt, but unlike the other two it does not by itself mean that
// a process holds the file; see IsOccupiedError.
bool IsRetried(int error) {
  return error == os::kErrorSharingViolation || error == os::kErrorLockViolation || error == os::kErrorAccessDenied;
}

bool IsOccupiedError(int error) { return error == os::kErrorSharingViolation || error == os::kErrorLockViolation; }

// lstat does not follow links, so a symbolic link is not taken for a regular file.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file holds exactly the content the update table names.
bool HasContent(const std::string& path, const std::string& md5) {
  std::string digest;
  int64_t count = 0;
  // An empty MD5 matches nothing, so a path without an update table entry never counts as already
  // in place.
  return !md5.empty() && CheckFileMd5(path, md5, &digest, &count);
}

void Trace(const std::string& line) { DownloadTraceLog().Append(line + "\n"); }

// Makes the folder of `path` when it is missing.
void MakeParentFolder(const std::string& path) {
  std::string folder, name;
  if (SplitPath(path, &folder, &name) && !IsDirectory(folder)) CreateDirTree(folder);
}

}  // namespace

// What one game run works with, taken at the start of each slice.
struct ApplyUpdateState::GameRun {
  std::string gameFolder;  // with a final "/"
  std::string remoteVersion;
  int32_t patchOption = 0;
  bool patching = false;
  // Both tables belong to the context and are only pointed to, which is why a GameRun is built
  // anew for each slice and not kept between ticks.
  const VersionMap* updateTable = nullptr;
  const VersionMap* patchTable = nullptr;
  FileNameMap nameMap;
};

ApplyUpdateState::ApplyUpdateState(UpdateMode mode) : State(mode) {}

void ApplyUpdateState::SetSleepForTesting(std::function<void(int milliseconds)> sleep) {
  SleepHook() = std::move(sleep);
}

uint32_t ApplyUpdateState::NowMs() const {
  if (clock_) return clock_();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void ApplyUpdateState::OnEnter(State*) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  result = 0;
  // Cleared before any patching, so that a cancel requested earlier does not carry over into this
  // run.
  PatchCancelFlag.store(false, std::memory_order_relaxed);
  if (mode == kLauncherUpdateMode) {
    ApplyLauncherUpdate();
    return;
  }
  const std::string remoteVersion = context.GetRemoteGameVersion();
  // Paths recorded for the same version stay, and this run appends to them: a record with
  // earlier.bin becomes earlier.bin, a.bin. Paths of another version say nothing about this one
  // and are dropped.
  if (ReadApplyList(ApplyListPath(), &record_) && record_.version != remoteVersion) record_.fileList.clear();
  record_.version = remoteVersion;

  workList_.clear();
  for (const auto& [path, entry] : context.versionTable(VersionTable::kUpdateGame)) {
    if (path != kStagedLauncherName) workList_.push_back(path);
  }
  // Fixed for the whole run, because the progress is worked out from what is left of it.
  total_ = static_cast<int32_t>(workList_.size());
  failures_.clear();
  occupied_ = false;
  lockedFilesHandled_ = false;
  holderNames_.clear();
  context.PostMainWindowMessage(kMsgCheckProgress, 0, 0);
}

void ApplyUpdateState::OnTick() {
  NBASE_CHECK_THREAD(1);
  if (mode != kLauncherUpdateMode) {
    // A tick either applies a slice or switches state, never both: the result set by the last
    // slice is acted on by the next tick.
    if (result == 0) {
      ApplyGameUpdate();
    } else if (result < 0) {
      SwitchToFailureState(*this, true);
    } else if (GetStateFactories().enterGame) {
      SwitchToState([](UpdateMode) { return GetStateFactories().enterGame(); }, mode);
    }
    return;
  }
  if (result == 0) return;
  LauncherContext& context = LauncherContext::Instance();
  if (context.stagedUpdate.skinUpdateState != 0) {
    // Back to pending, so that further ticks return early and do not ask for a second reload while
    // this one is under way.
    result = 0;
    const uint64_t token = runToken;
    context.ReloadResourcesThen([token] {
      // Only the run that asked switches; a state that replaced it meanwhile
      // keeps its place.
      if (!IsCurrentRun(token) || !GetStateFactories().enterGame) return;
      SwitchToState([](UpdateMode) { return GetStateFactories().enterGame(); }, kGameUpdateMode);
    });
    return;
  }
  // A failed launcher apply also goes on to the game; its texts are not shown.
  if (GetStateFactories().enterGame) {
    SwitchToState([](UpdateMode) { return GetStateFactories().enterGame(); }, mode);
  }
}

void ApplyUpdateState::OnExit(State*) {
  NBASE_CHECK_THREAD(1);
  total_ = 0;
  workList_.clear();
}

void ApplyUpdateState::ApplyGameUpdate() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  GameRun run;
  const std::wstring gamePath = context.GetGamePath();
  run.remoteVersion = record_.version;
  run.patchOption = context.directoryOptions.patchOption;
  run.updateTable = &context.versionTable(VersionTable::kUpdateGame);
  run.patchTable = &context.versionTable(VersionTable::kGamePatch);
  // Both are needed: with option 0 or an empty patch table every file is taken as fetched whole.
  run.patching = run.patchOption >= 1 && !run.patchTable->empty();
  run.nameMap = context.GetFileNameMap();
  if (gamePath.empty()) {
    // Without a game folder the targets would land in the file system's
    // root; nothing is applied.
    for (const std::string& path : workList_) AddFailure(path, os::kErrorPathNotFound);
    workList_.clear();
  } else {
    run.gameFolder = NormalizeDirPath(os::WideToUtf8(gamePath), true);
  }

  // The clock is reduced to 31 bits. If it wraps during a slice, the unsigned difference becomes
  // huge, for example 0 - 0x7FFFFFFE = 0x80000002, so the slice merely ends early and the next
  // tick goes on.
  const uint32_t start = NowMs() % 0x7FFFFFFFu;
  while (!workList_.empty()) {
    // Checked between files only, so a file in hand is always finished. If the first of three
    // files takes 1200 ms, the slice stops with two left.
    if (static_cast<uint32_t>(NowMs() % 0x7FFFFFFFu - start) >= kSliceMs) break;
    const std::string path = std::move(workList_.front());
    // Taken off before the outcome is known: a failed file is not tried again in this run.
    workList_.pop_front();
    if (!ApplyGameFile(run, path)) continue;
    record_.fileList.push_back(path);
    // Recorded at once: a run killed after this file must not apply it again.
    WriteApplyList(ApplyListPath(), record_);
    const float remaining = static_cast<float>(workList_.size());
    // With four files, one done leaves three: 100 - 3 * 100 / 4 = 25. A failed file posts nothing
    // itself, but the next success counts it as dealt with.
    const int64_t percent = static_cast<int64_t>(100.0f - remaining * 100.0f / static_cast<float>(total_));
    context.PostMainWindowMessage(kMsgCheckProgress, 0, percent);
  }

  WriteApplyList(ApplyListPath(), record_);
  if (run.patching) {
    // Patches go only after their paths are recorded, so a failed file keeps its patch. The record
    // can hold paths read from disk, hence the path check before a name is built for deletion.
    for (const std::string& path : record_.fileList) {
      if (IsSafeRelativePath(path) && run.patchTable->count(path) != 0) {
        DeleteFileIfExists(JoinPath(GetUpdateDir(), GameUpdateName(path) + GetPatchSuffix()));
      }
    }
  }
  // Otherwise the result stays 0 and the next tick runs another slice.
  if (workList_.empty()) FinishGameRun(run);
}

// Every false return has added its failure already, so the caller only skips the recording. Both
// names are checked before a folder is made or a file is moved.
bool ApplyUpdateState::ApplyGameFile(const GameRun& run, const std::string& path) {
  if (!IsSafeRelativePath(path)) {
    AddFailure(path, kApplyUnsafePath);
    return false;
  }
  const std::string source = JoinPath(GetUpdateDir(), GameUpdateName(path));
  const std::string target = run.gameFolder + path;
  std::string secondName;
  auto mapped = run.nameMap.find(os::Utf8ToWide(path));
  if (mapped != run.nameMap.end()) {
    const std::string name = os::WideToUtf8(mapped->second);
    if (!IsSafeRelativePath(name)) {
      AddFailure(path, kApplyUnsafePath);
      return false;
    }
    secondName = run.gameFolder + name;
  }
  MakeParentFolder(target);

  auto entry = run.updateTable->find(path);
  const std::string md5 = entry == run.updateTable->end() ? std::string() : entry->second.md5;
  bool alreadyInPlace = false;
  // A refused path takes the whole-file branch even though the patch table may still list it.
  const bool patched = run.patching && run.patchTable->count(path) != 0 &&
                       !IsPatchRefused(GetUpdateDir(), run.remoteVersion, path);
  if (patched) {
    // When the file has a second name, the patch starts from the file under that name, not from
    // the target.
    if (!PatchGameFile(run, path, source, target, secondName.empty() ? target : secondName, &alreadyInPlace)) {
      return false;
    }
  } else if (!FileExists(source) && HasContent(target, md5)) {
    // An interrupted run moved it in but was stopped before recording it.
    alreadyInPlace = true;
  }

  if (!alreadyInPlace) {
    const int error = MoveIntoPlace(run, path, source, target);
    if (error != 0) {
      AddFailure(path, error);
      return false;
    }
  } else {
    // A copy to it that was killed may have left its temporary file.
    os::RemoveStaleDurableTemp(target);
  }

  // Also done when the target was already in place, since an earlier run may have stopped between
  // the move and this copy. A failure leaves the path unrecorded although the target is new.
  if (!secondName.empty()) {
    const int error = os::CopyFileReplacing(target, secondName);
    if (error != 0) {
      if (IsOccupiedError(error)) occupied_ = true;
      Trace("apply special copy failed file=" + path + ";err=" + std::to_string(error));
      AddFailure(path, error);
      return false;
    }
  }
  return true;
}

// The result is written to `source`, where a file fetched whole would lie, so MoveIntoPlace serves
// both cases. The installed file is not touched here.
bool ApplyUpdateState::PatchGameFile(const GameRun& run, const std::string& path, const std::string& source,
                                     const std::string& target, const std::string& oldFile, bool* alreadyInPlace) {
  const std::string patchFile = source + GetPatchSuffix();
  const auto entry = run.updateTable->find(path);
  const std::string md5 = entry == run.updateTable->end() ? std::string() : entry->second.md5;
  int error = 0;
  // Option 1 reports only success or failure and gets the fixed number; the other options report
  // an error of their own, with the fixed number as a stand-by when it is 0.
  if (run.patchOption == 1) {
    if (ApplyPatchWhole(oldFile, source, patchFile) != 0) error = kWholePatchFailure;
  } else if (ApplyPatchFile(oldFile, source, patchFile, &error) == kPatchApplied) {
    error = 0;
  } else if (error == 0) {
    error = kWholePatchFailure;
  }
  if (error == 0 && !HasContent(source, md5)) {
    // The patch led elsewhere: the result never replaces the installed file.
    error = kApplyPatchMismatch;
    // Once the path is refused, ApplyGameFile moves in what lies at `source` without comparing its
    // MD5, so the wrong result must not stay there.
    DeleteFileIfExists(source);
  }
  if (error == 0) return true;
  if (HasContent(target, md5)) {
    // An interrupted run put the new file in place already; the patch was
    // meant for the old one.
    DeleteFileIfExists(source);
    *alreadyInPlace = true;
    return true;
  }
  Trace("apply patch failed file=" + path + ";type=" + std::to_string(run.patchOption) +
        ";err=" + std::to_string(error));
  // An old file changed by hand, or a wrong patch: the next run of this
  // version fetches the file whole.
  if (error == kApplyPatchMismatch) RefusePatch(GetUpdateDir(), run.remoteVersion, path);
  // Makes FinishGameRun show the text about files in use.
  if (IsOccupiedError(error)) occupied_ = true;
  AddFailure(path, error);
  return false;
}

// The copy's error replaces the move's and decides what follows. A move across file systems fails
// but its copy succeeds, which returns 0 after one attempt.
int ApplyUpdateState::MoveIntoPlace(const GameRun& run, const std::string& path, const std::string& source,
                                    const std::string& target) {
  int error = 0;
  for (int attempt = 0;;) {
    if (attempt > 0) Sleep(kRetryDelayMs);
    error = os::MoveFileReplacing(source, target);
    if (error == 0) return 0;
    ++attempt;
    Trace("apply move failed file=" + path + ";attempt=" + std::to_string(attempt) + ";err=" + std::to_string(error));
    error = os::CopyFileReplacing(source, target);
    if (error == 0) {
      // A copy leaves its source behind; removing it gives the same end state as a move.
      DeleteFileIfExists(source);
      return 0;
    }
    Trace("apply copy failed file=" + path + ";attempt=" + std::to_string(attempt) + ";err=" + std::to_string(error));
    // Waiting does not help against errors such as a full disk, so these fail on the first
    // attempt.
    if (!IsRetried(error)) return error;
    if (attempt < kMoveAttempts) continue;
    break;
  }

  // The third attempt failed with a sharing, lock or access error.
  if (IsOccupiedError(error)) occupied_ = true;
  // The holders are asked once per run, not once per file. The flag is a member because a run
  // spans several slices, and it is set before the call so that a vain request counts too.
  if (lockedFilesHandled_) return error;
  lockedFilesHandled_ = true;
  const bool shutDown =
      ShutdownLockingProcesses(os::Utf8ToWide(target), os::Utf8ToWide(run.gameFolder), &holderNames_);
  // Access denied with no holder found is a matter of rights, so the file is reported as denied
  // and the run is not marked occupied.
  if (!shutDown && !occupied_ && holderNames_.empty() && error == os::kErrorAccessDenied) return error;
  occupied_ = true;
  if (!shutDown) return error;
  // Gives the ended processes time to let go of the file. One last move and copy follow, without
  // further retries.
  Sleep(kAfterShutdownDelayMs);
  error = os::MoveFileReplacing(source, target);
  if (error == 0) return 0;
  error = os::CopyFileReplacing(source, target);
  if (error == 0) DeleteFileIfExists(source);
  return error;
}

void ApplyUpdateState::AddFailure(const std::string& path, int32_t error) {
  failures_.push_back(path + "(" + ApplyFailureKind(error) + ")");
}

void ApplyUpdateState::FinishGameRun(const GameRun& run) {
  LauncherContext& context = LauncherContext::Instance();
  if (!failures_.empty()) {
    // One locked file is enough to choose this form for all failures: the holders' names as the
    // error text and one failure per line. The other form puts them on one line, as in "
    // a.bin(BadPatch) ".
    if (occupied_) {
      thirdText = GetFileOccupiedText();
      errorText = holderNames_;
      errorDetail.clear();
      for (size_t i = 0; i < failures_.size(); ++i) errorDetail += (i == 0 ? "" : "\n") + failures_[i];
    } else {
      thirdText.clear();
      errorText = "Update failed. Please try again.";
      errorDetail = " ";
      for (const std::string& failure : failures_) errorDetail += failure + " ";
    }
    result = -1;
    return;
  }
  // An empty folder gets here only with an empty work list, since any path would have been added
  // as a failure. There is then no map to replace.
  if (!run.gameFolder.empty()) {
    const std::string tmpMap = run.gameFolder + kTmpVersionMap;
    // A map that cannot be made current fails the apply: the files are in
    // place, but without it the next run would fetch every file again.
    if (const int error = os::CopyFileReplacing(tmpMap, run.gameFolder + kVersionMap)) {
      SetSaveFailure(this, run.gameFolder + kVersionMap, error);
      result = -1;
      return;
    }
    // Deleted only after the new map is current: had the copy failed, the record and the received
    // map would still be there for the next run.
    DeleteFileIfExists(ApplyListPath());
    DeleteFileIfExists(tmpMap);
    ClearRefusedPatches(GetUpdateDir());
    RemoveGameRunLeftovers(GetUpdateDir(), context.versionTable(VersionTable::kRemoteGame));
    // Read after the map was replaced, so that the context takes up the new version.
    context.ReadGameVersion();
  }
  if (!context.GetDownloadLog().firstInstall) {
    DownloadManager::Instance().ReportSummary("23", "apply_update_game_success", false);
  }
  result = 1;
}
