/*
 * Sorts the engine's state into idle or updating, and turns message figures into a percentage, a
 * clock text and answers for the game client. Both state checks look at presence and mode before
 * the id range, so an absent state's id is not read.
 */
#include "windows/main_form_rules.h"

#include <cwchar>

namespace {

bool IsRunningUpdateId(StateId id) { return id >= kPrepareStateId && id <= kApplyUpdateStateId; }

}  // namespace

bool IsIdleForRestart(const StateInfo& current) {
  if (!current.present) return true;
  return current.mode != kLauncherUpdateMode && !IsRunningUpdateId(current.id);
}

bool IsUpdateUnderway(const StateInfo& current, const StateInfo& preDownload) {
  if (preDownload.present) return true;
  if (!current.present) return false;
  return current.mode == kLauncherUpdateMode || IsRunningUpdateId(current.id);
}

std::optional<float> DownloadProgressValue(int64_t total, int64_t done) {
  // Tested before the zero total: total 0 with done 5 gives no value, not 100.
  if (total < done) return std::nullopt;
  if (total <= 0) return 100.0f;
  return static_cast<float>(done) / static_cast<float>(total) * 100.0f;
}

std::wstring FormatHms(int64_t seconds) {
  // Without this, -1 would leave a remainder of -1 and print a minus sign in the seconds.
  if (seconds < 0) seconds = 0;
  const long long hours = seconds / 3600;
  const long long minutes = (seconds % 3600) / 60;
  const long long rest = seconds % 60;
  wchar_t text[64];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%02lld:%02lld:%02lld", hours, minutes, rest);
  return text;
}

std::pair<int64_t, int64_t> ProgressAnswer(const PreDownloadFigures& figures) {
  if (!figures.downloadPageShown) return {0, 0};
  return {figures.total, figures.done};
}

std::pair<int64_t, int64_t> SpeedAnswer(const PreDownloadFigures& figures) {
  if (!figures.downloadPageShown || figures.updateBusy || figures.downloadsPaused || figures.pagePaused) {
    return {0, 0};
  }
  return {figures.remainingSeconds, figures.speed};
}
