#include "update/check_version_state.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <utility>

#include "core/free_space.h"
#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/error_numbers.h"
#include "platform/os/wide_text.h"
#include "update/error_texts.h"
#include "update/game_run_leftovers.h"
#include "update/state_factories.h"
#include "update/version_check_rules.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

// The check progress once the tables are compared.
constexpr int64_t kCheckDoneProgress = 100;
// The free-space question's answer that lets the update go on.
constexpr int kAnswerContinue = 1;

std::string ApplyListPath() { return JoinPath(GetUpdateDir(), kApplyListName); }

// The state that fetches the files: the patch list first when it is wanted.
const StateFactories::ModeFactory& FetchStateFactory(const std::string& version) {
  const StateFactories& factories = GetStateFactories();
  return WantsPatchList(LauncherContext::Instance().directoryOptions.patchOption, version) ? factories.requestPatch
                                                                          : factories.downloadFiles;
}

void SwitchToEnterGame() {
  const auto& factory = GetStateFactories().enterGame;
  if (!factory) return;
  std::unique_ptr<State> next = factory();
  if (next) LauncherContext::Instance().SetState(std::move(next));
}

// ExceptionState with the state's code and texts and no dialog: the
// free-space question is the player's message meanwhile. Returns the new
// state's run token, 0 when none was made.
uint64_t SwitchToQuietException(const State& failed) {
  const auto& factory = GetStateFactories().exception;
  if (!factory) return 0;
  StateFailure failure;
  failure.errorCode = failed.errorCode;
  failure.errorText = failed.errorText;
  failure.errorDetail = failed.errorDetail;
  failure.showDialog = false;
  std::unique_ptr<State> next = factory(std::move(failure));
  if (!next) return 0;
  const uint64_t token = next->runToken;
  // `failed` may be retired by this call; nothing of it is read afterwards.
  LauncherContext::Instance().SetState(std::move(next));
  return token;
}

}  // namespace

CheckVersionState::CheckVersionState(UpdateMode mode) : State(mode) {}

void CheckVersionState::OnEnter(State* /*previous*/) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  const ModeFiles files = ModeFilesOf(mode, context.GetGamePath());
  localTable_ = files.localTable;
  remoteTable_ = files.remoteTable;
  updateTable_ = files.updateTable;
  patchTable_ = files.patchTable;
  tmpMapPath_ = files.tmpMapPath;
  mapPath_ = files.mapPath;
  deleteList_.clear();
  VersionMap& update = context.versionTable(updateTable_);
  DiffVersionMaps(context.versionTable(localTable_), context.versionTable(remoteTable_), &update, &deleteList_);
  if (mode != kLauncherUpdateMode) DropStagedLauncherEntry(&update);
  context.PostMainWindowMessage(kMsgCheckProgress, 0, kCheckDoneProgress);
  result = 1;
}

void CheckVersionState::OnTick() {
  NBASE_CHECK_THREAD(1);
  if (result == 0) return;
  TakeEarlierWork();
  if (!LauncherContext::Instance().versionTable(updateTable_).empty()) {
    GoFetch();
    return;
  }
  if (!Finish()) {
    result = -1;
    SwitchToFailureState(*this, /*withThirdText=*/false);
  }
}

void CheckVersionState::OnExit(State* /*next*/) {
  NBASE_CHECK_THREAD(1);
  deleteList_.clear();
}

void CheckVersionState::TakeEarlierWork() {
  LauncherContext& context = LauncherContext::Instance();
  if (mode != kLauncherUpdateMode) {
    ApplyList record;
    if (ReadApplyList(ApplyListPath(), &record) &&
        TakeAppliedFiles(record, context.GetRemoteGameVersion(), &context.versionTable(updateTable_)) ==
            ApplyRecordUse::kStale) {
      DeleteFileIfExists(ApplyListPath());
    }
    return;
  }
  // The remote launcher map no longer lists the skin archive: the launcher
  // falls back to its built-in skin at the next reload. Nothing else that
  // the remote map dropped is deleted.
  if (TakeSkinArchiveEntry(&deleteList_)) {
    const std::string archive = JoinPath(GetProgramDir(), kSkinArchiveName);
    if (!IsDirectory(archive) && std::ifstream(archive, std::ios::binary).is_open()) {
      DeleteFileIfExists(archive);
      context.stagedUpdate.skinUpdateState = -1;
    }
  }
}

void CheckVersionState::GoFetch() {
  LauncherContext& context = LauncherContext::Instance();
  const std::string version = mode != kLauncherUpdateMode ? context.GetLocalGameVersion() : context.GetLauncherVersion();
  context.ResetVersionTable(patchTable_);
  // Later ticks do nothing, whether or not a switch below happens.
  result = 0;
  if (mode == kLauncherUpdateMode) {
    SwitchToState(FetchStateFactory(version), mode);
    return;
  }
  // The answer may come long after this state is gone: it carries the mode
  // and the version, and the token of the exception state that waits for it
  // (filled in on thread 1 once that state is current, read on thread 1).
  auto waiting = std::make_shared<uint64_t>(0);
  const UpdateMode carriedMode = mode;
  auto resume = [waiting, carriedMode, version](int answer) {
    if (answer != kAnswerContinue) return;
    nbase::ThreadRegistry::PostTask(kMiscThreadId, [waiting, carriedMode, version] {
      if (*waiting == 0 || !IsCurrentRun(*waiting)) return;
      LauncherContext::Instance().windowFlags.errorShown = false;
      SwitchToState(FetchStateFactory(version), carriedMode);
    });
  };
  if (CheckDiskSpaceForUpdate(context, std::move(resume))) {
    SwitchToState(FetchStateFactory(version), mode);
    return;
  }
  *waiting = SwitchToQuietException(*this);
}

bool CheckVersionState::Finish() {
  LauncherContext& context = LauncherContext::Instance();
  std::string received;
  if (!tmpMapPath_.empty() && ReadWholeFileW(tmpMapPath_, &received)) {
    // Written to a temporary file and renamed, so the installed map is
    // never half written; the received map goes only once it is in place.
    if (!WriteWholeFileW(mapPath_, received)) {
      SetSaveFailure(this, os::WideToUtf8(mapPath_), os::LastWindowsError());
      return false;
    }
    DeleteFileIfExists(os::WideToUtf8(tmpMapPath_));
  }
  if (mode != kLauncherUpdateMode) {
    context.ReadGameVersion();
    DeleteFileIfExists(ApplyListPath());
    // An earlier run that was killed once every file was in place may have
    // left its downloads and patches.
    RemoveGameRunLeftovers(GetUpdateDir(), context.versionTable(remoteTable_));
  } else {
    context.ReadLauncherVersion();
  }
  if (context.stagedUpdate.skinUpdateState != 0) {
    // The reload runs on thread 0; its continuation comes back to thread 1
    // and switches only while this state is still current.
    result = 0;
    const uint64_t token = runToken;
    context.ReloadResourcesThen([token] {
      if (IsCurrentRun(token)) SwitchToEnterGame();
    });
    return true;
  }
  SwitchToEnterGame();
  return true;
}
