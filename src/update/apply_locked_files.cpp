/*
 * Converts the wide paths to UTF-8 and leaves finding, checking and ending processes to the os
 * layer's file-holder functions.
 */
#include "update/apply_locked_files.h"

#include "platform/os/file_holders.h"
#include "platform/os/wide_text.h"

bool ShutdownLockingProcesses(const std::wstring& file, const std::wstring& gameFolder, std::string* names) {
  return os::ShutDownFileHolders(os::WideToUtf8(file), os::WideToUtf8(gameFolder), names);
}

bool IsProcessInFolder(int pid, const std::wstring& folder) {
  return os::ProcessRunsInFolder(pid, os::WideToUtf8(folder));
}
