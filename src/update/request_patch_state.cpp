#include "update/request_patch_state.h"

#include <string>
#include <vector>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "net/download_manager.h"
#include "net/trace_log.h"
#include "platform/base/thread_check.h"
#include "update/request_reply.h"
#include "update/state_callbacks.h"
#include "update/state_factories.h"
#include "update/version_check_rules.h"

RequestPatchState::RequestPatchState(UpdateMode mode) : State(mode) {}

void RequestPatchState::OnEnter(State* /*previous*/) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  patchTable_ = ModeFilesOf(mode, context.GetGamePath()).patchTable;
  context.ResetVersionTable(patchTable_);
  result = 0;
  // An empty or unsafe version gives no usable name; nothing is asked then.
  const std::string name = BuildPatchUrl("patch_list.txt");
  if (!IsSafeRelativePath(name)) {
    result = -1;
    errorText = "Invalid patch folder";
    return;
  }
  DownloadManager& manager = DownloadManager::Instance();
  // Blocking: the answer reaches OnRequestDone before the call returns.
  manager.DownloadMemory(manager.dlcUrls, name, "", OnStateRequestDone, kRequestPatchStateId);
}

void RequestPatchState::OnTick() {
  NBASE_CHECK_THREAD(1);
  // A missing or refused list is no failure of the update: the files are
  // then fetched whole.
  if (result != 0) SwitchToState(GetStateFactories().downloadFiles, mode);
}

void RequestPatchState::OnExit(State* /*next*/) {
  NBASE_CHECK_THREAD(1);
}

void RequestPatchState::OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                                      std::string message) {
  NBASE_CHECK_THREAD(1);
  result = -1;
  if (TakeRequestFailure(code, url, message, this)) return;
  const std::string answer = ReplyText(data, size);
  std::string error;
  std::vector<std::string> dropped;
  // A refused list leaves the table as OnEnter emptied it. An entry that
  // cannot be used is left out alone: its file comes whole.
  if (!ParseVersionMap(answer, &LauncherContext::Instance().versionTable(patchTable_), &error, &dropped)) {
    errorText = "Load Failed:" + error;
    errorDetail = answer;
    return;
  }
  for (const std::string& reason : dropped) {
    DownloadTraceLog().Append("patch list entry left out: " + reason + "\n");
  }
  result = 1;
}
