/*
 * Carries download answers from plain callback functions to the methods of a state.
 * CurrentStateFor compares the tag with the id of whichever state is current when the answer
 * arrives, while PreDownloadSlot takes no tag at all. Both give null when there is no receiver,
 * and the answer is then dropped. Strings are moved on to the state, but reply bytes are passed as
 * a pointer without a copy, so a state has to copy what it wants to keep.
 */
#include "update/state_callbacks.h"

#include <utility>

#include "core/launcher_context.h"
#include "core/state.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"

namespace {

// The current state when it has the tag's id, else null.
State* CurrentStateFor(int32_t tag) {
  // Looked up again for each answer, so no adapter holds a pointer to a state that may have been
  // replaced since the request began.
  State* current = LauncherContext::Instance().currentState();
  if (current == nullptr || current->GetId() != tag) return nullptr;
  return current;
}

State* PreDownloadSlot() { return LauncherContext::Instance().preDownloadState(); }

const uint8_t* AsBytes(const char* data) { return reinterpret_cast<const uint8_t*>(data); }

}  // namespace

void OnStateFileDownloaded(int32_t tag, int32_t code, std::string fileName, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (State* state = CurrentStateFor(tag)) state->OnFileDownloaded(code, std::move(fileName), std::move(message));
}

void OnStateRequestDone(int32_t tag, int32_t code, std::string url, const char* data, int32_t size,
                        std::string message) {
  NBASE_CHECK_THREAD(1);
  if (State* state = CurrentStateFor(tag)) {
    state->OnRequestDone(code, std::move(url), AsBytes(data), size, std::move(message));
  }
}

void OnStateCheckDone(int32_t tag, int32_t code, std::string url, bool found, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (State* state = CurrentStateFor(tag)) state->OnCheckDone(code, std::move(url), found, std::move(message));
}

void OnStateProgress(int32_t tag, double speed) {
  NBASE_CHECK_THREAD(1);
  const State* state = CurrentStateFor(tag);
  // A matching tag is not enough: with ApplyUpdateState current and its own tag passed, the lookup
  // succeeds but no sample is added.
  if (state != nullptr && state->GetId() == kDownloadFilesStateId) DownloadManager::Instance().AddSpeedSample(speed);
}

// The tag is left unnamed in this group because it plays no part in the routing.
void OnPreDownloadFileDownloaded(int32_t, int32_t code, std::string fileName, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (State* state = PreDownloadSlot()) state->OnFileDownloaded(code, std::move(fileName), std::move(message));
}

void OnPreDownloadRequestDone(int32_t, int32_t code, std::string url, const char* data, int32_t size,
                              std::string message) {
  NBASE_CHECK_THREAD(1);
  if (State* state = PreDownloadSlot()) {
    state->OnRequestDone(code, std::move(url), AsBytes(data), size, std::move(message));
  }
}

void OnPreDownloadCheckDone(int32_t, int32_t code, std::string url, bool found, std::string message) {
  NBASE_CHECK_THREAD(1);
  if (State* state = PreDownloadSlot()) state->OnCheckDone(code, std::move(url), found, std::move(message));
}

void OnPreDownloadProgress(int32_t, double speed) {
  NBASE_CHECK_THREAD(1);
  // Unlike OnStateProgress, this hands the speed to the state and adds no sample itself.
  if (State* state = PreDownloadSlot()) state->OnProgress(speed);
}
