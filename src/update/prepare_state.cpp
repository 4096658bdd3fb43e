/*
 * Opens an update run: it gathers what is known of the local files, asks the directory service
 * where to download from, and picks the next state. OnEnter fills the local version table from a
 * map file or else queues files for hashing, then sends the request, whose answer arrives through
 * OnRequestDone. The parsers report only through the result field, which OnTick reads after it has
 * emptied the queue. The queue, its starting size and the table names are shared by the scan and
 * the hashing, so a scan has to come before the first tick.
 */
#include "update/prepare_state.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/event_reports.h"
#include "net/net_endpoints.h"
#include "platform/base/thread_check.h"
#include "platform/os/error_numbers.h"
#include "platform/os/file_faults.h"
#include "platform/os/wide_text.h"
#include "update/directory_reply.h"
#include "update/error_texts.h"
#include "update/request_names.h"
#include "update/state_callbacks.h"
#include "update/state_factories.h"
#include "update/version_check_rules.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {


// The launcher's own files queued when its map is missing, beside "cef".
constexpr const char* kLauncherFiles[] = {
    "resources.zip", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf",
    "LomaN.ttf",     "LomaB.ttf",                  "NotoSansHans-Regular.ttf",
};

// Folders of the game folder that hold no game files.
const std::vector<std::string> kGameScanExclusions = {"save", "update", "exception", "cef_temp"};

// Pre-download step: paused or waiting.
constexpr int64_t kPreDownloadWaiting = 2;

// The size test comes before the cast: a negative size turned into size_t would ask for a huge
// string.
std::string AnswerText(const uint8_t* data, int32_t size) {
  if (data == nullptr || size <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

// Table entries hold 32-bit sizes. A file of 3221225472 bytes is entered as 2147483647 instead of
// wrapping to a negative number.
int32_t ClampedSize(int64_t count) {
  return count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                    : static_cast<int32_t>(count);
}

}  // namespace

// With 4 files and 3 left the share done is 0.25, and 22.5 is cut to 22. Single precision can fall
// just under a whole number: 2 of 6 files done gives 29, not 30. A total of zero or less counts as
// finished, which also avoids dividing by zero.
int64_t HashProgressPercent(size_t remaining, int32_t total) {
  if (total <= 0) return 90;
  const float left = static_cast<float>(remaining) / static_cast<float>(total);
  return static_cast<int64_t>((1.0f - left) * 90.0f);
}

PrepareState::PrepareState(UpdateMode mode) : State(mode) {}

PrepareState::~PrepareState() = default;

void PrepareState::OnEnter(State*) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  DownloadManager& manager = DownloadManager::Instance();
  // The answer comes later; the check does not wait for it.
  if (mode == kLauncherUpdateMode && context.GetIp().empty()) LookUpPublicIp(context, manager);
  StopPreDownload();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  context.FindGameWindows();
  queue_.clear();
  total_ = 0;
  if (mode != kLauncherUpdateMode) {
    ScanGameFiles();
  } else {
    ScanLauncherFiles();
  }
  // Has to be cleared before the request. The answer sets it while DownloadMemory is still
  // running, so clearing it afterwards would wipe the outcome and OnTick would never leave this
  // state.
  result = 0;
  manager.DownloadMemory(manager.gateUrls, BuildGateUrl(), "", OnStateRequestDone, kPrepareStateId);
}

// A pre-download that is not fetching files skips the cancelling and the messages but is still
// taken out of its slot by the last call.
void PrepareState::StopPreDownload() {
  LauncherContext& context = LauncherContext::Instance();
  State* preDownload = context.preDownloadState();
  if (preDownload == nullptr) return;
  if (preDownload->IsDownloadingFiles()) {
    DownloadManager& manager = DownloadManager::Instance();
    manager.ReportSpeed("pause");
    manager.CancelAll(kDownloadModeGame);
    // A pre-download that was running is marked to be resumed later; one that was already paused
    // is not.
    context.preDownload.resumePreDownload = !context.preDownload.preDownloadPaused;
    context.PostMainWindowMessage(kMsgPreDownloadPage, -1, -1);
    context.PostGameWindowMessage(kMsgPreDownloadStatus, 0, kPreDownloadWaiting);
  }
  // Its exit with no next state, out of the slot, freed by the engine.
  context.StopPreDownload(true);
}

// The queue is hashed before the result is looked at, so the local table is filled by the time the
// next state is made. With a result of zero nothing is switched and the state waits for another
// tick.
void PrepareState::OnTick() {
  NBASE_CHECK_THREAD(1);
  HashQueue();
  if (result > 0) {
    const StateFactories& factories = GetStateFactories();
    // Only the game reply can set mapReceived_, so launcher mode goes on to the remote map
    // request.
    SwitchToState(mapReceived_ ? factories.checkVersion : factories.requestRemote, mode);
  } else if (result < 0) {
    SwitchToFailureState(*this, /*withThirdText=*/false);
  }
}

void PrepareState::OnExit(State*) {
  NBASE_CHECK_THREAD(1);
  queue_.clear();
  total_ = 0;
}

// Works through the whole queue in one call. A file that cannot be opened or read is passed over:
// it gets no table entry and posts no progress, though it was counted in total_.
void PrepareState::HashQueue() {
  if (queue_.empty()) return;
  LauncherContext& context = LauncherContext::Instance();
  VersionMap& table = context.versionTable(localTable_);
  const std::string prefix = rootFolder_ + "/";
  while (!queue_.empty()) {
    const std::string path = std::move(queue_.front());
    // Removed before hashing, so the queue size used for the progress is the number of files still
    // to do and the last file reports 90.
    queue_.pop_front();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) continue;
    std::string digest;
    int64_t count = 0;
    if (!StreamMd5Hex(in, &digest, &count)) continue;
    // Keys are relative to the root, as in a version map: with root "game",
    // "game/ZELT_Data/deep/x.bin" becomes "ZELT_Data/deep/x.bin". A path outside the root is kept
    // whole.
    std::string key = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    for (char& c : key) {
      if (c == '\\') c = '/';
    }
    table[key] = VersionFileEntry{digest, ClampedSize(count)};
    context.PostMainWindowMessage(kMsgCheckProgress, 0, HashProgressPercent(queue_.size(), total_));
  }
}

// Appends to what is already queued and leaves total_ alone; the caller sets it once everything is
// in.
void PrepareState::QueueFolder(const std::string& root, const std::vector<std::string>& exclusions) {
  std::vector<std::string> files;
  ListFilesRecursive(root, &files, exclusions);
  for (std::string& file : files) queue_.push_back(std::move(file));
}

void PrepareState::ScanLauncherFiles() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  CreateDirTreeW(GetUpdateDirW());
  CreateDirTreeW(GetExceptionDirW());
  localTable_ = VersionTable::kLocalLauncher;
  remoteTable_ = VersionTable::kRemoteLauncher;
  localMapPath_ = JoinPathW(GetProgramDirW(), L"launcher_version_map.txt");
  tmpMapPath_ = JoinPathW(GetProgramDirW(), L"tmp_launcher_version_map.txt");
  context.stagedUpdate.skinUpdateState = 0;
  VersionMap& table = context.versionTable(localTable_);
  std::string error;
  if (!ReadVersionMapFile(localMapPath_, &table, &error)) {
    rootFolder_ = GetProgramDir();
    // Queued without looking whether they exist, as HashQueue skips what it cannot open.
    for (const char* name : kLauncherFiles) queue_.push_back(JoinPath(rootFolder_, name));
    QueueFolder(JoinPath(rootFolder_, "cef"), {});
    total_ = static_cast<int32_t>(queue_.size());
  }
  // The program itself is measured afresh on every check.
  std::ifstream in(JoinPath(GetProgramDir(), "launcher.exe"), std::ios::binary);
  std::string digest;
  int64_t count = 0;
  // Goes straight into the table and not through the queue, so it replaces the map's entry and
  // posts no progress. If the program cannot be read, an entry taken from the map stays.
  if (in.is_open() && StreamMd5Hex(in, &digest, &count)) {
    table["launcher.exe"] = VersionFileEntry{digest, ClampedSize(count)};
  }
}

void PrepareState::ScanGameFiles() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  const std::wstring gameFolder = NormalizeDirPathW(context.GetGamePath(), false);
  const ModeFiles files = ModeFilesOf(kGameUpdateMode, gameFolder);
  localTable_ = VersionTable::kLocalGame;
  remoteTable_ = VersionTable::kRemoteGame;
  // Both empty without a game folder: nothing is read, copied or hashed at
  // the file system's root.
  localMapPath_ = files.mapPath;
  tmpMapPath_ = files.tmpMapPath;
  // Table and flag are reset before the early return, so a run without a game folder does not go
  // on with the data of an earlier one.
  VersionMap& table = context.ResetVersionTable(localTable_);
  mapReceived_ = false;
  if (gameFolder.empty()) return;
  // Files the list names differently from the disk: the disk name is made
  // from the list name when only the list name is there. The copy goes
  // through the durable writer: a killed one never leaves a short file
  // under the disk name, which nothing would check again.
  for (const auto& [listName, diskName] : context.GetFileNameMap()) {
    const std::string from = os::WideToUtf8(JoinPathW(gameFolder, listName));
    const std::string to = os::WideToUtf8(JoinPathW(gameFolder, diskName));
    std::error_code ignored;
    // The overloads with an error code do not throw; a path that cannot be examined counts as
    // absent.
    if (std::filesystem::is_regular_file(from, ignored) && !std::filesystem::exists(to, ignored)) {
      // A failed copy does not stop the run. The disk name stays absent, so the next scan tries
      // again.
      os::CopyFileReplacing(from, to);
    }
  }
  std::string text;
  std::string error;
  // The copies above come first so that a scan of the folder finds and hashes the disk names too.
  if (!ReadWholeFileW(localMapPath_, &text) || !ParseVersionMap(text, &table, &error)) {
    rootFolder_ = os::WideToUtf8(gameFolder);
    QueueFolder(rootFolder_, kGameScanExclusions);
    total_ = static_cast<int32_t>(queue_.size());
  }
}

void PrepareState::OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                                 std::string message) {
  NBASE_CHECK_THREAD(1);
  const std::string answer = AnswerText(data, size);
  if (mode != kLauncherUpdateMode) {
    ParseGameDirectoryReply(code, url, answer, message);
  } else {
    ParseLauncherDirectoryReply(code, answer);
  }
}

// An answer of 128 bytes is still shown and one of 129 is saved. The result is left to the caller,
// which has already set it to -1.
void PrepareState::FailWithAnswer(const std::string& text, const std::string& answer) {
  errorText = text;
  errorDetail = answer;
  if (answer.size() > kMaxShownAnswerBytes) {
    CreateDirTreeW(GetExceptionDirW());
    WriteWholeFileW(JoinPathW(GetExceptionDirW(), L"response.txt"), answer);
    errorDetail = kSavedAnswerDetail;
  }
}

void PrepareState::ParseGameDirectoryReply(int32_t code, const std::string& url, const std::string& answer,
                                           const std::string& message) {
  NBASE_CHECK_THREAD(1);
  // Failure is assumed from the start, so each early return below fails the run and only the last
  // line turns it into success.
  result = -1;
  if (code < 0) {
    errorCode = code;
    errorText = "Request Failed:" + message;
    errorDetail = url;
    return;
  }
  GameDirectoryReply reply;
  std::string error;
  if (!ReadGameDirectoryReply(answer, &reply, &error)) {
    FailWithAnswer(error, answer);
    return;
  }
  LauncherContext& context = LauncherContext::Instance();
  DownloadManager::Instance().SetServerUrls(reply.dlcAddr);
  if (reply.remoteMapReceived) {
    // Kept on disk first, as RequestRemoteState keeps a fetched map: the
    // version check and the apply step take it from there.
    if (tmpMapPath_.empty()) {
      // ScanGameFiles leaves this path empty when no game folder is set.
      errorText = "Save Failed:no game folder";
      return;
    }
    if (!WriteWholeFileW(tmpMapPath_, reply.remoteMapText)) {
      SetSaveFailure(this, os::WideToUtf8(tmpMapPath_), os::LastWindowsError());
      return;
    }
    // The remote version as the local one is read (ReadGameVersion takes
    // the map's own version text), so the two compare alike whichever form
    // the map uses: its "version" entry, else its version text.
    std::string version = GetMapVersion(reply.remoteMap);
    if (version.empty()) version = reply.mapVersionText;
    context.SetRemoteGameVersion(version);
    if (reply.hasMapVersionText) context.SetRemoteMapVersion(reply.mapVersionText);
    // The map is moved out of the reply, so its version has to be read before this. The flag
    // follows once the table is filled, because it makes OnTick skip the remote map request.
    context.versionTable(remoteTable_) = std::move(reply.remoteMap);
    mapReceived_ = true;
  }
  result = 1;
}

// Failures set no error text here. Options are taken one by one and only when the reply has them,
// and they stay in force even if the missing address list then fails the run.
void PrepareState::ParseLauncherDirectoryReply(int32_t code, const std::string& answer) {
  NBASE_CHECK_THREAD(1);
  result = -1;
  if (code < 0) return;
  LauncherDirectoryReply reply;
  if (!ReadLauncherDirectoryReply(answer, &reply)) return;
  LauncherContext& context = LauncherContext::Instance();
  if (reply.patchOption) context.directoryOptions.patchOption = *reply.patchOption;
  if (reply.useWebExtraParam) context.directoryOptions.useWebExtraParam = *reply.useWebExtraParam;
  if (reply.deleteLogTxt) context.directoryOptions.deleteLogTxt = *reply.deleteLogTxt;
  if (reply.preDlcCheck) context.directoryOptions.preDlcCheck = *reply.preDlcCheck;
  if (reply.hasTransToGame) WriteJsonFile(JoinPath(GetSaveDir(), "TransToGame"), reply.transToGame);
  if (reply.dlcAddr.empty()) return;
  context.directoryOptions.forceUpdateLauncher = false;
  DownloadManager::Instance().SetServerUrls(reply.dlcAddr);
  if (reply.activityAddr) context.directoryOptions.SetActivityAddr(*reply.activityAddr);
  if (reply.forceUpdateLauncher) context.directoryOptions.forceUpdateLauncher = true;
  result = 1;
}
