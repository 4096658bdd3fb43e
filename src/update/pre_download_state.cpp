#include "update/pre_download_state.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "core/version_triple.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/range_answer.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/file_faults.h"
#include "update/directory_reply.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/request_names.h"
#include "update/request_reply.h"
#include "update/state_callbacks.h"
#include "util/file_util.h"
#include "util/paths.h"
#include "util/string_util.h"

namespace {


constexpr char kUnfinishedRecordName[] = "tmp_predownload_version_map.txt";
constexpr char kFinishedRecordName[] = "predownload_version_map.txt";
// The patch folder holds this file exactly when its patches end in ".patch".
constexpr char kPatchProbeName[] = "ZELT.exe.patch";

// The pages of kMsgPreDownloadPage (wParam) and their refresh code (lParam).
constexpr int64_t kPageNone = 0;
constexpr int64_t kPageOffer = 1;
constexpr int64_t kPageProgress = 2;
constexpr int64_t kPageFinished = 3;
// What kMsgPreDownloadStatus tells the game client.
constexpr int64_t kStatusDownloading = 3;
constexpr int64_t kStatusComplete = 4;

// ComparePreDownloadVersion's answer for a version that is not a triple.
constexpr int kNotATriple = -2;

void PostPage(int64_t page, int64_t refresh) {
  LauncherContext::Instance().PostMainWindowMessage(kMsgPreDownloadPage, page, refresh);
}

// The string table's text of `id`, or the English text when the table has
// none: an empty error text would end the pre-download without a word.
std::string TextOr(const char* id, const char* english) {
  std::string text = GetUiTextUtf8(id);
  if (text.empty() || text == id) return english;
  return text;
}

std::string CheckFailureText(int comparison) {
  switch (comparison) {
    case -7:
      return TextOr("STRING_ERROR_DLC_OUTDATED", "Pre-download version is too old.");
    case -6:
      return TextOr("STRING_ERROR_DLC_LAST", "Your game is up-to-date.");
    case -5:
      return TextOr("STRING_ERROR_DLC_FIRST", "Please update the game before commencing pre-download.");
    default:
      return "PreDlc check failed:" + std::to_string(comparison);
  }
}

bool IsReadable(const std::string& path) { return std::ifstream(path, std::ios::binary).is_open(); }

// Thread 0: the error box's answer. The run that showed the box leaves the
// slot; a later pre-download in the slot is left alone.
std::function<void(int)> StopRunCallback(uint64_t runToken) {
  return [runToken](int) {
    nbase::ThreadRegistry::PostTask(kMiscThreadId, [runToken] {
      LauncherContext& context = LauncherContext::Instance();
      const State* slot = context.preDownloadState();
      if (slot == nullptr || slot->runToken != runToken) return;
      context.StopPreDownload(true);
      context.DeleteRetiredStates();
    });
  };
}

}  // namespace

PreDownloadState::PreDownloadState() : State(kGameUpdateMode) {}

void PreDownloadState::OnEnter(State*) {
  NBASE_CHECK_THREAD(1);
  if (!IsDirectory(GetPreDownloadDir())) CreateDirTree(GetPreDownloadDir());
  hasFiles_ = false;
  GoTo(kGate);
  PostPage(kPageProgress, 0);
}

void PreDownloadState::GoTo(int step) {
  step_ = step;
  result = step;
}

void PreDownloadState::Fail(int32_t code, const std::string& text, const std::string& detail) {
  result = -1;
  step_ = kError;
  errorCode = code;
  errorText = text;
  errorDetail = detail;
}

void PreDownloadState::OnTick() {
  NBASE_CHECK_THREAD(1);
  const int step = step_;
  DownloadManager& manager = DownloadManager::Instance();
  if (result > 0) {
    // The requests block: each reply has been taken when the call returns,
    // and the step it chose runs on a later tick.
    switch (step) {
      case kGate:
        result = 0;
        manager.DownloadMemory(manager.gateUrls, BuildPreDownloadGateUrl(), "", OnPreDownloadRequestDone,
                               kPreDownloadStateId);
        break;
      case kDirectory:
        result = 0;
        manager.DownloadMemory(manager.gateUrls, BuildGateUrl(), "", OnPreDownloadRequestDone, kPreDownloadStateId);
        break;
      case kRemoteVersion:
        result = 0;
        manager.DownloadMemory(manager.dlcUrls, "version_map.txt", "", OnPreDownloadRequestDone, kPreDownloadStateId);
        break;
      case kPatchList: {
        result = 0;
        const std::string name = BuildPatchUrl("patch_list.txt");
        // A patch folder that cannot be named has no list: whole files.
        if (name.empty()) {
          OnRequestDone(kDownloadNoServer, name, nullptr, 0, "bad patch folder");
        } else {
          manager.DownloadMemory(manager.dlcUrls, name, "", OnPreDownloadRequestDone, kPreDownloadStateId);
        }
        break;
      }
      case kDownloads: {
        const std::string probe = BuildPatchUrl(kPatchProbeName);
        if (probe.empty()) {
          Fail(kDownloadStartFailed, "PreDlc probe Failed: bad patch folder", kPatchProbeName);
        } else if (!manager.CheckUrl(manager.dlcUrls, probe, "", OnPreDownloadCheckDone, kPreDownloadStateId)) {
          // Nothing answers without a server; asking again every tick would
          // never end.
          Fail(kDownloadNoServer, "PreDlc probe Failed: no download server", probe);
        }
        break;
      }
      case kFinish:
        Finish();
        break;
      default:
        break;
    }
    return;
  }
  if (result == 0) {
    if (step == kDownloads) CompleteDownload();
    return;
  }
  if (step == kError) ErrorEnd();
}

void PreDownloadState::OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                                     std::string message) {
  NBASE_CHECK_THREAD(1);
  result = -1;
  const int step = step_;
  if (code < 0) {
    if (step == kGate) {
      GoTo(kDirectory);
    } else if (step == kPatchList) {
      GoTo(kDownloads);
    } else {
      Fail(code, "PreDlc Request:" + std::to_string(kError) + " Failed:" + message, url);
    }
    return;
  }
  const std::string reply = ReplyText(data, size);
  switch (step) {
    case kGate: {
      std::vector<std::string> addresses;
      std::string error;
      if (ReadPcAddr(reply, &addresses, &error) && !addresses.empty()) {
        DownloadManager::Instance().SetServerUrls(addresses);
        GoTo(kRemoteVersion);
      } else {
        GoTo(kDirectory);
      }
      break;
    }
    case kDirectory:
      ParseGateReply(reply);
      break;
    case kRemoteVersion:
      ParseRemoteVersionReply(reply);
      break;
    case kPatchList: {
      // A list that does not parse leaves the table empty: whole files.
      VersionMap patches;
      std::string error;
      if (ParseVersionMap(reply, &patches, &error)) {
        LauncherContext::Instance().versionTable(VersionTable::kPreDownloadPatch) = std::move(patches);
      }
      GoTo(kDownloads);
      break;
    }
    default:
      Fail(errorCode, "PreDlc Request:" + std::to_string(kError) + " Failed: unknown", url);
      break;
  }
}

void PreDownloadState::ParseGateReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  std::vector<std::string> dlcAddr;
  std::vector<std::string> preDlcAddr;
  std::string error;
  if (!ReadDlcAddr(reply, &dlcAddr, &preDlcAddr, &error, /*wantPreDownload=*/true)) {
    Fail(errorCode, "PreDlc parse gate dlcAddr Failed:" + error, reply);
    return;
  }
  if (preDlcAddr.empty()) {
    // No pre-download servers: the run ends without a message.
    Fail(errorCode, "", "");
    return;
  }
  DownloadManager::Instance().SetServerUrls(preDlcAddr);
  GoTo(kRemoteVersion);
}

void PreDownloadState::ParseRemoteVersionReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  VersionMap remote;
  std::string error;
  if (!ParseVersionMap(reply, &remote, &error)) {
    Fail(errorCode, "PreDlc parse remote Failed: :" + error, reply);
    return;
  }
  const std::string version = GetMapVersion(remote);
  context.versionTable(VersionTable::kRemotePreDownload) = std::move(remote);
  const std::string local = context.GetLocalGameVersion();
  int comparison = ComparePreDownloadVersion(version, local, context.GetRemoteGameVersion());
  // The version names a folder; a text the comparison reads leniently
  // ("1_2_3x", " 1_2_3") must not.
  if (comparison == 1 && !IsVersionFolderText(version)) comparison = kNotATriple;
  if (comparison != 1) {
    Fail(errorCode, CheckFailureText(comparison), "");
    return;
  }

  context.preDownload.SetWantedPreDownloadVersion(version);
  const std::string folder = VersionFolder();
  if (!IsDirectory(folder)) CreateDirTree(folder);
  const std::string unfinished = JoinPath(folder, kUnfinishedRecordName);
  const bool resume = context.preDownload.resumePreDownload;
  if (resume && !WriteWholeFile(unfinished, reply)) {
    Fail(errorCode, "PreDlc write version map Failed", unfinished);
    return;
  }

  VersionMap& update = context.ResetVersionTable(VersionTable::kUpdatePreDownload);
  if (!context.LoadLocalGameVersionMap()) {
    // Without the installed map nothing can be compared; taking that for
    // "nothing to fetch" would report a pre-download that holds nothing as
    // finished.
    Fail(errorCode, "PreDlc read local version map Failed", "version_map.txt");
    return;
  }
  std::vector<std::string> obsolete;
  DiffVersionMaps(context.versionTable(VersionTable::kLocalGame),
                  context.versionTable(VersionTable::kRemotePreDownload), &update, &obsolete);
  if (update.empty()) {
    // Nothing left to fetch: the version is complete, and its record says so.
    if (!resume && !WriteWholeFile(unfinished, reply)) {
      Fail(errorCode, "PreDlc write version map Failed", unfinished);
      return;
    }
    if (PromoteRecord()) GoTo(kFinish);
    return;
  }
  hasFiles_ = true;
  if (!resume) {
    GoTo(kFinish);
    return;
  }
  context.ResetVersionTable(VersionTable::kPreDownloadPatch);
  GoTo(context.directoryOptions.patchOption > 0 && !local.empty() ? kPatchList : kDownloads);
}

void PreDownloadState::OnCheckDone(int32_t code, std::string url, bool found, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (code >= 0) {
    SetUseSecondPatchSuffix(!found);
    StartDownloads();
    return;
  }
  if (result >= 0) Fail(code, message, url);
}

void PreDownloadState::StartDownloads() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  DownloadManager& manager = DownloadManager::Instance();
  manager.CancelAll(kDownloadModePreDownload);
  result = 0;
  manager.ResetStats();

  const VersionMap& update = context.versionTable(VersionTable::kUpdatePreDownload);
  const VersionMap& patches = context.versionTable(VersionTable::kPreDownloadPatch);
  const bool patching = context.directoryOptions.patchOption > 0 && !patches.empty();
  const std::string folder = VersionFolder();
  if (folder.empty()) {
    Fail(kDownloadStartFailed, "PreDlc Download Failed: bad version", context.preDownload.GetWantedPreDownloadVersion());
    return;
  }

  // Every entry is checked before anything is queued: the MD5 text becomes
  // the local file's name, the path (or its patch) the request's.
  struct PlannedFile {
    std::string name;
    std::string md5;
    int64_t size = 0;
  };
  std::vector<PlannedFile> files;
  std::set<std::string> names;
  for (const auto& [path, entry] : update) {
    if (!IsSafeRelativePath(path)) {
      Fail(kDownloadStartFailed, "PreDlc Download Failed: bad file name", path);
      return;
    }
    PlannedFile file{path, entry.md5, entry.size};
    auto patch = patching ? patches.find(path) : patches.end();
    const bool isPatch = patch != patches.end();
    if (isPatch) {
      file.name = BuildPatchUrl(path + GetPatchSuffix());
      file.md5 = patch->second.md5;
      file.size = patch->second.size;
      if (file.name.empty()) {
        Fail(kDownloadStartFailed, "PreDlc Download Failed: bad patch folder", path);
        return;
      }
    }
    if (!IsMd5Text(file.md5)) {
      Fail(kDownloadStartFailed, isPatch ? "PreDlc Download Failed: bad patch md5" : "PreDlc Download Failed: bad md5",
           path);
      return;
    }
    // Entries with the same content share one local file; it is fetched
    // once (two transfers into one file would write each range twice).
    if (names.insert(file.md5).second) files.push_back(std::move(file));
  }

  remaining_ = static_cast<int32_t>(files.size());
  int64_t total = 0;
  for (const PlannedFile& file : files) {
    total += file.size;
    manager.DownloadFile(manager.dlcUrls, file.name, JoinPath(folder, file.md5), file.md5, file.size,
                         OnPreDownloadFileDownloaded, OnPreDownloadProgress, kPreDownloadStateId, 0, 0);
    // A file refused at once ends the run; the error end cancels what was
    // queued before it.
    if (result < 0) return;
  }

  manager.totalBytes = total;
  // Restarts the run's clock after the queueing, which may have hashed
  // files already on disk.
  manager.ResetStats();
  context.PostMainWindowMessage(kMsgDownloadProgress, manager.totalBytes, manager.downloadedBytes);
  PostPage(kPageProgress, 1);
  context.PostGameWindowMessage(kMsgPreDownloadStatus, 0, kStatusDownloading);
}

void PreDownloadState::OnFileDownloaded(int32_t code, std::string fileName, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (code >= 0) {
    --remaining_;
    return;
  }
  // The first failure ends the run; later ones of the same run change
  // nothing.
  if (result >= 0) Fail(code, message, fileName);
}

void PreDownloadState::OnProgress(double speed) {
  NBASE_CHECK_THREAD(1);
  DownloadManager::Instance().AddSpeedSample(speed);
}

void PreDownloadState::CompleteDownload() {
  NBASE_CHECK_THREAD(1);
  if (remaining_ > 0) return;
  if (!PromoteRecord()) return;
  hasFiles_ = false;
  GoTo(kFinish);
  DownloadManager::Instance().ReportSpeed("done");
}

bool PreDownloadState::PromoteRecord() {
  const std::string folder = VersionFolder();
  const std::string unfinished = JoinPath(folder, kUnfinishedRecordName);
  if (!IsReadable(unfinished)) return true;
  // A rename within the folder replaces the finished record in one step.
  const int error = os::MoveFileReplacing(unfinished, JoinPath(folder, kFinishedRecordName));
  if (error == 0) return true;
  Fail(error, "PreDlc finish Failed: cannot rename", unfinished);
  return false;
}

void PreDownloadState::Finish() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  step_ = kIdle;
  result = 0;
  if (hasFiles_) {
    PostPage(kPageOffer, 0);
  } else {
    const std::string version = context.preDownload.GetWantedPreDownloadVersion();
    std::vector<std::string>& folders = context.preDownload.preDownloadFolders;
    if (std::find(folders.begin(), folders.end(), version) == folders.end()) folders.push_back(version);
    PostPage(kPageFinished, 0);
    context.PostGameWindowMessage(kMsgPreDownloadStatus, 0, kStatusComplete);
  }
  context.preDownload.resumePreDownload = false;
  // Out of the slot; freed once this tick has returned.
  context.StopPreDownload(true);
}

void PreDownloadState::ErrorEnd() {
  LauncherContext& context = LauncherContext::Instance();
  step_ = kIdle;
  PostPage(kPageNone, 0);
  context.preDownload.resumePreDownload = false;
  // Transfers still queued would run on with nobody to count them; the
  // files fetched so far keep their resume records for the next run.
  DownloadManager::Instance().CancelTasksOf(kPreDownloadStateId);
  if (errorText.empty()) {
    context.StopPreDownload(true);
    return;
  }
  // The state waits in the slot, doing nothing, until the box is answered.
  ShowUpdateError(*this, L"", L"STRING_CONFIRM", StopRunCallback(runToken));
}

void PreDownloadState::OnExit(State*) {
  NBASE_CHECK_THREAD(1);
  if (step_ == kDownloads) {
    DownloadManager::Instance().CancelAll(kDownloadModePreDownload);
  } else {
    // A failure whose error end has not run yet may leave transfers behind.
    DownloadManager::Instance().CancelTasksOf(kPreDownloadStateId);
  }
  step_ = kIdle;
  remaining_ = 0;
  result = 0;
}

std::string PreDownloadState::VersionFolder() const {
  const std::string version = LauncherContext::Instance().preDownload.GetWantedPreDownloadVersion();
  return IsVersionFolderText(version) ? JoinPath(GetPreDownloadDir(), version) : std::string();
}
