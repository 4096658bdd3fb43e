/*
 * Builds the game's command line, starts it, probes whether it is installed or running, and
 * deletes its version files for a repair. StartGame ties the first half together: it refuses bad
 * input, optionally removes the old log, makes the program executable, builds the words with
 * BuildGameArguments, starts the process and reports the step. Deletions of single files go
 * through one helper that touches only readable regular files. Nothing is kept between calls;
 * whether the game runs is read from its named lock each time.
 */
#include "core/game_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/report_hooks.h"
#include "platform/base/thread_check.h"
#include "platform/os/named_lock.h"
#include "platform/os/process.h"
#include "platform/os/wide_text.h"
#include "platform/x11/x11_activate.h"
#include "platform/x11/x11_window.h"
#include "util/file_util.h"
#include "util/paths.h"
#include "util/string_util.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number a version part begins with; saturates instead of
// overflowing, since only "at least 10077" matters.
long LeadingNumber(const std::string& part) {
  // A part without a leading digit gives 0, so callers check the first character themselves.
  long value = 0;
  for (size_t i = 0; i < part.size() && IsDigit(part[i]); ++i) {
    // Growth stops once the value exceeds 100000000. The largest possible result is therefore
    // 100000000 * 10 + 9 = 1000000009, which fits even a 32-bit long.
    value = value > 100000000L ? value : value * 10 + (part[i] - '0');
  }
  return value;
}

// True for a regular file that opens for reading, as a game file must be.
bool IsReadableFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; O_CLOEXEC
  // keeps the descriptor out of a program started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // Asks about the opened descriptor, not the path again, so type and readability are those of the
  // same file.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

// Leaves folders, missing files and unreadable files alone, and reports no outcome to its caller.
void DeleteFileIfReadable(const std::wstring& path) {
  const std::string narrow = os::WideToUtf8(path);
  if (IsReadableFile(narrow)) DeleteFileIfExists(narrow);
}

}  // namespace

std::wstring GameProgramPath(const std::wstring& gameFolder) {
  return JoinPathW(gameFolder, os::Utf8ToWide(kGameProgramName));
}

bool GameVersionTakesPlatformFields(const std::string& localGameVersion) {
  if (localGameVersion.empty()) return true;
  std::vector<std::string> parts;
  // SplitString's result is used as the number of parts: "10077_1" gives 2 and is refused.
  if (SplitString(localGameVersion, "_", &parts) != 3) return false;
  for (const std::string& part : parts) {
    // Needed because LeadingNumber looks at the first part only: without this test "10077_x_1"
    // would be accepted.
    if (part.empty() || !IsDigit(part[0])) return false;
  }
  return LeadingNumber(parts[0]) >= 10077;
}

std::vector<std::string> BuildGameArguments(const std::string& md5, int slot,
                                            const std::wstring& platform,
                                            const std::string& localGameVersion) {
  // The first word is present even without an md5, so the platform and slot keep their positions.
  std::vector<std::string> words{md5.empty() ? "empty" : md5};
  if (GameVersionTakesPlatformFields(localGameVersion)) {
    words.push_back(os::WideToUtf8(platform.empty() ? kDefaultGamePlatform : platform));
    words.push_back(std::to_string(slot) + "|1");
  }
  return words;
}

bool StartGame(const GameStart& start, std::string* error) {
  // Comes before everything else, so `error` stays untouched and no step is reported.
  if (start.slot != 0) return false;
  if (start.gameFolder.empty()) {
    if (error != nullptr) *error = "no game folder";
    return false;
  }
  // Done before the start, so that only the log of an earlier run can be deleted and not the new
  // one's.
  if (start.deleteLogTxt) {
    DeleteFileIfReadable(JoinPathW(JoinPathW(start.gameFolder, L"save"), L"log.txt"));
  }
  const std::string program = os::WideToUtf8(GameProgramPath(start.gameFolder));
  // The program came from the content servers without permissions.
  os::MakeExecutable(program);
  const std::vector<std::string> arguments =
      BuildGameArguments(start.md5, start.slot, start.platform, start.localGameVersion);
  const int startError = os::StartDetachedProcess(program, arguments, os::WideToUtf8(start.gameFolder), nullptr);
  // `startError` is an error number, 0 for success, which strerror turns into the reason.
  if (startError != 0 && error != nullptr) *error = "cannot start " + program + ": " + std::strerror(startError);
  // The start is reported whether or not the process came up.
  const ReportHooks& hooks = GetReportHooks();
  // The hook may be unset, and calling an empty std::function would throw.
  if (hooks.reportLauncherStep) hooks.reportLauncherStep("rungame", "", "", "", "pre_install", false);
  return startError == 0;
}

bool IsGameInstalled(const std::wstring& folder, const std::wstring& installFolder) {
  // `installFolder` counts only when `folder` is empty; it is no second place to look when the
  // program is missing from `folder`.
  return IsReadableFile(os::WideToUtf8(GameProgramPath(folder.empty() ? installFolder : folder)));
}

bool RemoveGameFiles(const std::wstring& installFolder,
                     const std::map<std::wstring, std::wstring>& fileNameMap,
                     const std::wstring& userProfileFolder, std::string* error) {
  if (installFolder.empty()) {
    // The names would lie at the file system's root.
    if (error != nullptr) *error = "no game folder";
    return false;
  }
  for (const auto& [listName, diskName] : fileNameMap) {
    // The map's value is the name on disk. A file that carries the key's name is not deleted.
    DeleteFileIfReadable(JoinPathW(installFolder, diskName));
  }
  DeleteFileIfReadable(JoinPathW(installFolder, L"version_map.txt"));
  if (!userProfileFolder.empty()) {
    const std::wstring perUser = JoinPathW(userProfileFolder, L".tovpc");
    // A plain file called ".tovpc" is left in place.
    if (IsDirectoryW(perUser)) DeleteDirTreeW(perUser);
  }
  // Says that there was an install folder to work on, not that each deletion succeeded.
  return true;
}

std::wstring UserProfileFolder() {
  const char* value = std::getenv("USERPROFILE");
  // A variable set to nothing is treated like one that is not set.
  return value != nullptr && *value != '\0' ? os::Utf8ToWide(value) : std::wstring();
}

bool IsGameRunning() { return os::IsNamedLockHeld(kGameInstanceLockName); }

int CountGameInstances(std::vector<int>* freeSlots) {
  // `freeSlots` must not be null. Passed empty, it becomes {0} when the game is not running,
  // giving 1 - 1 = 0 instances, and stays empty when it is, giving 1.
  if (!IsGameRunning()) freeSlots->push_back(0);
  return 1 - static_cast<int>(freeSlots->size());
}

os::WindowHandle FindGameWindowToRaise(const std::vector<os::WindowHandle>& registered) {
  NBASE_CHECK_THREAD(0);
  if (registered.empty()) return os::FindWindowByClass(kGameWindowClass);
  for (os::WindowHandle window : registered) {
    // The order of `registered` decides; handles of windows already closed are passed over.
    if (os::IsWindow(window)) return window;
  }
  // With registered windows that are all gone there is no fallback to the search by class.
  return os::kNoWindow;
}

bool BringGameToFront(const std::vector<os::WindowHandle>& registered) {
  NBASE_CHECK_THREAD(0);
  const os::WindowHandle window = FindGameWindowToRaise(registered);
  return window != os::kNoWindow && os::ActivateWindow(window);
}
