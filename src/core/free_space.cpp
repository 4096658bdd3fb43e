/*
 * Checks that the drives of the game and of the program have the required free space, and puts a
 * box before the player when one has not. Both public checks build their text and then pass the
 * game's drive and the program's drive, in that order, to CheckDriveFreeSpace. True means the
 * caller may go on; false means a box was requested and the answer is left to the callback.
 * Measuring, text lookup and boxes go through one replaceable set of hooks.
 */
#include "core/free_space.h"

#include <utility>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/paths.h"
#include "util/text_substitution.h"

namespace {

constexpr char kNoticeTitleId[] = "STRING_ERROR_NOTICE";
constexpr char kNeedSpaceId[] = "STRING_ERROR_NEED_DISKSPACE";
constexpr char kNeedSpaceQuestionId[] = "STRING_ERROR_NEED_DISKSPACE_R";
constexpr char kInvalidSpaceId[] = "STRING_ERROR_INVALID_DISKSPACE";
constexpr char kConfirmId[] = "STRING_CONFIRM";
constexpr char kContinueId[] = "STRING_DOWNLOAD_CONTINUE";
constexpr char kCancelId[] = "STRING_CANCEL";

// The notice's text was a 260-character buffer.
constexpr size_t kMaxNoticeLength = 259;

// The total size is required by the call but not used; only the available bytes are passed on.
bool MeasureWithSystem(const std::wstring& drive, uint64_t* available) {
  uint64_t total = 0;
  return GetFreeDiskSpaceW(drive, &total, available);
}

// The default: the process's message-box requests over the process's
// context. A box with a content id is a plain message box (which marks the
// context's box flags); one with composed content shows it literally.
void AskThroughMsgBox(FreeSpaceBox box) {
  LauncherContext& context = LauncherContext::Instance();
  const std::wstring titleId = os::Utf8ToWide(box.titleId);
  const std::wstring noId = os::Utf8ToWide(box.noButtonId);
  const std::wstring yesId = os::Utf8ToWide(box.yesButtonId);
  // The content id wins: composed content is used only when the id is empty.
  if (!box.contentId.empty()) {
    ShowMsgBox(context, os::kNoWindow, titleId, os::Utf8ToWide(box.contentId), noId, yesId,
               std::move(box.callback), false);
    return;
  }
  ShowMsgBoxEx(context, os::kNoWindow, titleId, L"", L"", box.content, noId, yesId, L"", L"",
               std::move(box.callback), false);
}

FreeSpaceHooks MakeDefaultHooks() {
  FreeSpaceHooks hooks;
  hooks.measure = MeasureWithSystem;
  hooks.text = GetUiText;
  hooks.askPlayer = AskThroughMsgBox;
  return hooks;
}

// Without a text hook the result is empty, and the box is still requested.
std::wstring Text(const std::string& id) {
  const FreeSpaceHooks& hooks = GetFreeSpaceHooks();
  return hooks.text ? hooks.text(id) : std::wstring();
}

// An empty askPlayer falls back to the default box, so a request is not dropped.
void Ask(FreeSpaceBox box) {
  const FreeSpaceHooks& hooks = GetFreeSpaceHooks();
  if (hooks.askPlayer) {
    hooks.askPlayer(std::move(box));
  } else {
    AskThroughMsgBox(std::move(box));
  }
}

}  // namespace

// Callers get the shared set itself, so a hook replaced here applies to all later checks.
FreeSpaceHooks& GetFreeSpaceHooks() {
  static FreeSpaceHooks hooks = MakeDefaultHooks();
  return hooks;
}

// A drive that cannot be measured does not stop the caller: the player gets a notice with one
// button, the callback is not used and the result is true.
bool CheckDriveFreeSpace(const std::wstring& path, const std::wstring& content, const std::string& noButtonId,
                         const std::string& yesButtonId, std::function<void(int answer)> callback) {
  const FreeSpaceHooks& hooks = GetFreeSpaceHooks();
  const std::wstring drive = GetDriveLetterW(path);
  uint64_t available = 0;
  // The order matters: an empty drive never reaches the hook, and an empty hook is never called.
  const bool measured = !drive.empty() && hooks.measure && hooks.measure(drive, &available);
  if (!measured) {
    FreeSpaceBox notice;
    notice.titleId = kNoticeTitleId;
    notice.contentId = kInvalidSpaceId;
    notice.yesButtonId = kConfirmId;
    Ask(std::move(notice));
    return true;
  }
  // Exactly the required amount is enough; one byte less brings up the box.
  if (available >= kRequiredFreeBytes) return true;
  FreeSpaceBox box;
  box.titleId = kNoticeTitleId;
  box.content = content;
  box.noButtonId = noButtonId;
  box.yesButtonId = yesButtonId;
  box.callback = std::move(callback);
  Ask(std::move(box));
  return false;
}

bool CheckDiskSpaceOn(const std::wstring& gamePath, const std::wstring& programPath,
                      std::function<void(int answer)> callback) {
  const std::wstring content = SubstituteArguments(Text(kNeedSpaceId), {kRequiredFreeSizeText}, kMaxNoticeLength);
  // The callback is copied here because the second check may still need it. A shortage on the
  // game's drive returns at once, so at most one shortage box is requested.
  if (!CheckDriveFreeSpace(gamePath, content, "", kConfirmId, callback)) return false;
  return CheckDriveFreeSpace(programPath, content, "", kConfirmId, std::move(callback));
}

bool CheckDiskSpace(const LauncherContext& context, std::function<void(int answer)> callback) {
  return CheckDiskSpaceOn(context.GetGamePath(), GetModuleFilePathW(), std::move(callback));
}

// The drive is filled in last, so its text is not itself searched for "{p2}".
std::wstring DiskSpaceQuestion(const std::wstring& text, const std::wstring& drive) {
  std::wstring question = text;
  ReplaceAllW(&question, L"{p2}", kRequiredFreeSizeText);
  ReplaceAllW(&question, L"{p1}", drive);
  return question;
}

// Unlike CheckDiskSpaceOn, the text names the drive, so each check needs its own; the program's is
// composed only once the game's drive has passed.
bool CheckDiskSpaceForUpdateOn(const std::wstring& gamePath, const std::wstring& programPath,
                               std::function<void(int answer)> callback) {
  const std::wstring text = Text(kNeedSpaceQuestionId);
  const std::wstring forGame = DiskSpaceQuestion(text, GetDriveLetterW(gamePath));
  if (!CheckDriveFreeSpace(gamePath, forGame, kCancelId, kContinueId, callback)) return false;
  const std::wstring forProgram = DiskSpaceQuestion(text, GetDriveLetterW(programPath));
  return CheckDriveFreeSpace(programPath, forProgram, kCancelId, kContinueId, std::move(callback));
}

bool CheckDiskSpaceForUpdate(const LauncherContext& context, std::function<void(int answer)> callback) {
  return CheckDiskSpaceForUpdateOn(context.GetGamePath(), GetModuleFilePathW(), std::move(callback));
}
