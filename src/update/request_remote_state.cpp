/*
 * Entering the state runs the request to its end: OnRequestDone is called inside OnEnter and
 * leaves its verdict in `result` (0 no answer, -1 failed, 1 taken), which a later tick turns into
 * a switch. The callback checks the answer and writes the temporary file before it assigns
 * anything to the context, so an early return leaves the remote table and version texts as they
 * were. The table and path have to be chosen before the request, because the callback reads both.
 */
#include "update/request_remote_state.h"

#include <utility>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "platform/os/error_numbers.h"
#include "platform/os/wide_text.h"
#include "update/error_texts.h"
#include "update/request_reply.h"
#include "update/state_callbacks.h"
#include "update/state_factories.h"
#include "update/version_check_rules.h"
#include "util/file_util.h"

namespace {

// The check progress this state reaches once its request is answered.
constexpr int64_t kRemoteMapProgress = 95;

}  // namespace

RequestRemoteState::RequestRemoteState(UpdateMode mode) : State(mode) {}

void RequestRemoteState::OnEnter(State* /*previous*/) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  const ModeFiles files = ModeFilesOf(mode, context.GetGamePath());
  table_ = files.remoteTable;
  tmpMapPath_ = files.tmpMapPath;
  // Cleared before the request, because the callback sets it during the call below; clearing it
  // afterwards would erase the verdict and leave OnTick waiting.
  result = 0;
  DownloadManager& manager = DownloadManager::Instance();
  // Blocking: the answer reaches OnRequestDone before the call returns.
  manager.DownloadMemory(manager.dlcUrls, files.remoteMapName, "", OnStateRequestDone, kRequestRemoteStateId);
  context.PostMainWindowMessage(kMsgCheckProgress, 0, kRemoteMapProgress);
}

void RequestRemoteState::OnTick() {
  NBASE_CHECK_THREAD(1);
  if (result == 0) return;
  if (result > 0) {
    SwitchToState(GetStateFactories().checkVersion, mode);
  } else {
    SwitchToFailureState(*this, /*withThirdText=*/false);
  }
}

void RequestRemoteState::OnExit(State* /*next*/) {
  NBASE_CHECK_THREAD(1);
}

void RequestRemoteState::RefuseVersionText(const std::string& answer) {
  errorText = "Load Failed:the version text is not a plain folder name";
  errorDetail = answer;
}

void RequestRemoteState::OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                                       std::string message) {
  NBASE_CHECK_THREAD(1);
  // Failure is assumed first, so each early return below leaves the state failed without setting
  // it again.
  result = -1;
  if (TakeRequestFailure(code, url, message, this)) return;
  const std::string answer = ReplyText(data, size);
  VersionMap remote;
  std::string error;
  if (!ParseVersionMap(answer, &remote, &error)) {
    errorText = "Load Failed:" + error;
    errorDetail = answer;
    return;
  }
  // The version texts name the patch and pre-download folders later on.
  const std::string version = GetMapVersion(remote);
  // An empty version text is accepted; only a non-empty one has to be a plain folder name.
  if (!version.empty() && !IsPlainFolderName(version)) {
    RefuseVersionText(answer);
    return;
  }
  if (tmpMapPath_.empty()) {
    errorText = "Save Failed:no game folder";
    return;
  }
  if (!WriteWholeFileW(tmpMapPath_, answer)) {
    SetSaveFailure(this, os::WideToUtf8(tmpMapPath_), os::LastWindowsError());
    return;
  }
  LauncherContext& context = LauncherContext::Instance();
  // The map's own version text, read back as it was stored: what the reports
  // name, and what the local version becomes once the update is complete.
  std::string mapVersion;
  ReadVersionText(tmpMapPath_, &mapVersion, context.GetRemoteMapVersion());
  if (!mapVersion.empty() && !IsPlainFolderName(mapVersion)) {
    // The file is already written at this point, so this refusal has to delete it, unlike the
    // earlier ones.
    DeleteFileIfExists(os::WideToUtf8(tmpMapPath_));
    RefuseVersionText(answer);
    return;
  }
  context.versionTable(table_) = std::move(remote);
  // A launcher map's version says nothing about the game, so that mode must not overwrite the
  // game's version.
  if (mode != kLauncherUpdateMode) context.SetRemoteGameVersion(version);
  context.SetRemoteMapVersion(mapVersion);
  result = 1;
}
