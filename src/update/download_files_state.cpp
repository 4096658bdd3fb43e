#include "update/download_files_state.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/range_answer.h"
#include "platform/base/thread_check.h"
#include "platform/os/error_numbers.h"
#include "update/apply_patch_refusals.h"
#include "update/error_texts.h"
#include "update/file_occupied_text.h"
#include "update/game_update_names.h"
#include "update/predownloaded_file.h"
#include "update/state_callbacks.h"
#include "update/state_factories.h"
#include "util/file_util.h"
#include "util/paths.h"
#include "util/string_util.h"

namespace {


// The patch folder holds this file exactly when its patches end in ".patch".
constexpr char kPatchProbeName[] = "ZELT.exe.patch";
// Where a staged launcher waits in "update"; a game update never writes it.
constexpr char kStagedLauncherName[] = "launcher.exe";

}  // namespace

DownloadFilesState::DownloadFilesState(UpdateMode mode) : State(mode) {}

void DownloadFilesState::OnEnter(State*) {
  NBASE_CHECK_THREAD(1);
  result = 0;
  if (mode == kLauncherUpdateMode) {
    StartDownloads();
    return;
  }
  DownloadManager& manager = DownloadManager::Instance();
  const std::string probe = BuildPatchUrl(kPatchProbeName);
  if (probe.empty()) {
    Fail(kDownloadStartFailed, "Patch probe failed: bad patch folder", kPatchProbeName);
    return;
  }
  // The probe blocks; its answer (OnCheckDone) queues the downloads before
  // this returns. Without a download server nothing answers, and fetching
  // nothing must not pass for a finished download.
  if (!manager.CheckUrl(manager.dlcUrls, probe, "", OnStateCheckDone, kDownloadFilesStateId)) {
    Fail(kDownloadNoServer, "Patch probe failed: no download server", probe);
  }
}

void DownloadFilesState::OnCheckDone(int32_t code, std::string url, bool found, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (code < 0) {
    Fail(code, message, url);
    return;
  }
  SetUseSecondPatchSuffix(!found);
  StartDownloads();
}

void DownloadFilesState::StartDownloads() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  DownloadManager& manager = DownloadManager::Instance();
  const bool game = mode != kLauncherUpdateMode;
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);

  result = 0;
  manager.CancelAll(kDownloadModeGame);
  queued_ = 0;
  done_ = 0;
  std::vector<PlannedFile> files;
  if (!PlanFiles(&files)) return;

  // The pre-download of the version being installed may hold files already.
  bool reuse = false;
  std::string preDownloadFolder;
  const std::string version = context.GetRemoteGameVersion();
  if (game && IsPlainFolderName(version)) {
    preDownloadFolder = JoinPath(GetPreDownloadDir(), version);
    reuse = IsDirectory(preDownloadFolder);
    if (reuse && HoldsUnfinishedPreDownload(preDownloadFolder)) {
      // The update takes over from the unfinished pre-download; the player is
      // told once, and the pre-download area hides its pages after the answer.
      // The downloads do not wait for it.
      ShowMsgBox(context, os::kNoWindow, L"STRING_ERROR_NOTICE", L"STRING_ERROR_DLC_CLOSE", L"", L"STRING_CONFIRM",
                 [&context](int) { context.PostMainWindowMessage(kMsgPreDownloadPage, 0, 0); }, false);
    }
  }

  manager.ResetStats();
  int64_t total = 0;
  for (const PlannedFile& file : files) {
    if (reuse && TakePreDownloadedFile(preDownloadFolder, GetUpdateDir(), file.name, file.md5)) continue;
    ++queued_;
    total += file.size;
    manager.DownloadFile(manager.dlcUrls, file.remote, JoinPath(GetUpdateDir(), file.name), file.md5, file.size,
                         OnStateFileDownloaded, OnStateProgress, kDownloadFilesStateId, 0, 0);
    // A file refused at once fails the run; queueing more would only fetch
    // files nobody applies.
    if (result < 0) break;
  }

  manager.totalBytes = total;
  // The statistics were reset before queueing and nothing has measured since;
  // this restarts the run's clock after the queueing, which may have hashed
  // files already on disk.
  manager.ResetStats();
  context.PostMainWindowMessage(kMsgDownloadProgress, manager.totalBytes, manager.downloadedBytes);
}

bool DownloadFilesState::PlanFiles(std::vector<PlannedFile>* files) {
  const LauncherContext& context = LauncherContext::Instance();
  const bool game = mode != kLauncherUpdateMode;
  const VersionMap& updateTable =
      context.versionTable(game ? VersionTable::kUpdateGame : VersionTable::kUpdateLauncher);
  const VersionMap& patchTable =
      context.versionTable(game ? VersionTable::kGamePatch : VersionTable::kLauncherPatch);
  const bool patches = context.directoryOptions.patchOption > 0 && !patchTable.empty();
  for (const auto& [path, entry] : updateTable) {
    if (game && path == kStagedLauncherName) continue;
    if (!IsSafeRelativePath(path)) {
      Fail(kDownloadStartFailed, "Download Failed: bad file name", path);
      return false;
    }
    // A game file waits in "update" where the launcher's staged files do not.
    const std::string name = game ? GameUpdateName(path) : path;
    PlannedFile file{name, path, entry.md5, entry.size};
    auto patch = patches ? patchTable.find(path) : patchTable.end();
    // A patch whose result the apply step refused: the file comes whole.
    if (game && patch != patchTable.end() && IsPatchRefused(GetUpdateDir(), context.GetRemoteGameVersion(), path)) {
      patch = patchTable.end();
    }
    if (patch != patchTable.end()) {
      file.name = name + GetPatchSuffix();
      file.remote = BuildPatchUrl(path + GetPatchSuffix());
      file.md5 = patch->second.md5;
      file.size = patch->second.size;
      if (file.remote.empty()) {
        Fail(kDownloadStartFailed, "Download Failed: bad patch folder", path);
        return false;
      }
    }
    if (!IsMd5Text(file.md5)) {
      const bool isPatch = patch != patchTable.end();
      Fail(kDownloadStartFailed, isPatch ? "Download Failed: bad patch md5" : "Download Failed: bad md5", path);
      return false;
    }
    files->push_back(std::move(file));
  }
  return true;
}

void DownloadFilesState::OnFileDownloaded(int32_t code, std::string fileName, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (code >= 0) {
    ++done_;
    return;
  }
  result = -1;
  errorCode = code;
  errorText = message;
  errorDetail = ShownPath(fileName);
  const int32_t error = ErrorNumberOfMessage(message);
  if (error < 0) return;
  const std::string path = OccupiedPathOfMessage(message);
  if (error != os::kErrorSharingViolation && error != os::kErrorLockViolation) {
    // The message names the local file already: once, cut to a readable
    // length, and the detail says what went wrong with it.
    if (path != message) {
      const size_t open = message.find(path);
      errorText = message.substr(0, open) + ShownPath(path) + message.substr(open + path.size());
    }
    errorDetail = WindowsErrorCause(error);
    return;
  }
  // The local file is held by another program: the player is told which one
  // and what to do, with no technical text.
  thirdText = GetFileOccupiedText();
  errorDetail = path + "(" + ApplyErrorKindName(error) + ")";
  errorText.clear();
}

void DownloadFilesState::OnTick() {
  NBASE_CHECK_THREAD(1);
  if (result < 0) {
    SwitchToFailureState(*this, true);
    return;
  }
  if (result == 0) {
    if (done_ < queued_) return;
    DownloadManager& manager = DownloadManager::Instance();
    manager.ReportSpeed("done");
    if (mode != kLauncherUpdateMode) {
      if (LauncherContext::Instance().GetDownloadLog().firstInstall) {
        manager.ReportSummary("17", "download_game_finish", true);
      } else {
        manager.ReportSummary("22", "update_game_finish", true);
      }
    }
    // Reported once; a switch that could not be made is tried again on the
    // next tick without reporting again.
    result = 1;
  }
  SwitchToState(GetStateFactories().applyUpdate, mode);
}

void DownloadFilesState::OnExit(State*) {
  NBASE_CHECK_THREAD(1);
  queued_ = 0;
  done_ = 0;
}

void DownloadFilesState::Fail(int32_t code, const std::string& text, const std::string& detail) {
  result = -1;
  errorCode = code;
  errorText = text;
  errorDetail = detail;
}

std::string OccupiedPathOfMessage(const std::string& message) {
  static constexpr char kOpen[] = ":(";
  static constexpr size_t kOpenLength = sizeof(kOpen) - 1;
  const size_t open = message.find(kOpen);
  const size_t failed = message.rfind(") failed");
  if (open == std::string::npos || failed == std::string::npos || failed <= open + kOpenLength) return message;
  return message.substr(open + kOpenLength, failed - open - kOpenLength);
}

int32_t ErrorNumberOfMessage(const std::string& message) {
  if (message.find("failed,errno:") == std::string::npos) return -1;
  const std::string number = message.substr(message.rfind(':') + 1);
  if (number.empty() || number.size() > 9) return -1;
  for (char c : number) {
    if (c < '0' || c > '9') return -1;
  }
  return static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
}
