/*
 * Gives update states their defaults: callbacks that only check for thread 1, a run token taken at
 * construction, and patch request names. BuildPatchUrl reads both versions from the launcher
 * context, lets PatchFolderName pick one by mode, and checks folder and file name before joining
 * them.
 */
#include "core/state.h"

#include <atomic>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "platform/base/thread_check.h"

namespace {

uint64_t NextRunToken() {
  static std::atomic<uint64_t> next{1};
  // Relaxed order is enough because only uniqueness matters: the atomic add gives states made on
  // different threads different tokens.
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

State::State() : State(kGameUpdateMode) {}

State::State(UpdateMode mode) : mode(mode), runToken(NextRunToken()) {}

State::~State() = default;

StateId State::GetId() const { return kBaseStateId; }

void State::OnFileDownloaded(int32_t, std::string, std::string) {
  NBASE_CHECK_THREAD(1);
}

void State::OnRequestDone(int32_t, std::string, const uint8_t*, int32_t, std::string) {
  NBASE_CHECK_THREAD(1);
}

void State::OnCheckDone(int32_t, std::string, bool, std::string) {
  NBASE_CHECK_THREAD(1);
}

void State::OnProgress(double) {
  NBASE_CHECK_THREAD(1);
}

bool State::IsDownloadingFiles() const { return false; }

std::string PatchFolderName(UpdateMode mode, const std::string& localGameVersion,
                            const std::string& launcherVersion) {
  if (mode != kLauncherUpdateMode) return localGameVersion;
  std::string folder = launcherVersion;
  for (char& c : folder) {
    if (c == '.') c = '_';
  }
  return folder;
}

std::string State::BuildPatchUrl(const std::string& fileName) const {
  const LauncherContext& context = LauncherContext::Instance();
  const std::string folder =
      PatchFolderName(mode, context.GetLocalGameVersion(), context.GetLauncherVersion());
  // An empty folder is let through and gives "patchs//" before the file name.
  const bool folderSafe = folder.empty() || IsPlainFolderName(folder);
  if (!folderSafe || !IsSafeRelativePath(fileName)) return std::string();
  return "patchs/" + folder + "/" + fileName;
}
