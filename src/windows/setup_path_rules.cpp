/*
 * Turns the player's folder choice into an install path and a free-space figure into a line
 * colour.
 */
#include "windows/setup_path_rules.h"

#include "core/free_space.h"

std::optional<std::wstring> JoinInstallFolder(const std::wstring& chosen) {
  if (chosen.empty()) return std::nullopt;
  std::wstring folder = chosen;
  if (folder.back() != L'/') folder += L'/';
  folder += kInstallFolderName;
  // The limit covers the appended name too; exactly 259 characters still pass.
  if (folder.size() > kMaxInstallFolderLength) return std::nullopt;
  return folder;
}

const wchar_t* FreeSpaceColor(uint64_t availableBytes) {
  return availableBytes < kRequiredFreeBytes ? L"red" : L"graya2";
}
