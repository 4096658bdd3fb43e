// The free-space checks before the game is downloaded or updated: the drive
// of the game folder and the drive of the program itself must each offer at
// least 4 GiB to the player. A short drive is told to the player in a
// message box; the checks return their verdict at once and never wait for
// the answer, which reaches only the callback given.
//
//   // the start button, before a fresh download:
//   if (!CheckDiskSpace(context, nullptr)) return;      // a box says why
//   CreateDirTreeW(context.GetGamePath());
//
//   // the version check, before an update fetches its files:
//   if (!CheckDiskSpaceForUpdate(context, [token](int answer) {
//         if (answer == 1) ResumeUpdate(token);
//       })) return;
//
// A drive is the mount point of the file system holding the path
// (GetDriveLetterW); it is measured by the bytes available to the user
// (GetFreeDiskSpaceW). A drive that cannot be measured never blocks: the
// player gets a notice and the check passes.
//
// The boxes go through FreeSpaceHooks::askPlayer, by default the message-box
// requests of dialog_requests.h; until the windows show those, every box is
// answered 0 (the no/cancel answer) on thread 0, so a caller is never left
// without an answer.
//
// Thread rules: the checks run on the caller's thread (thread 0 for the
// windows, thread 1 for the version check) and keep no state. The hooks are
// set before the threads start and never changed afterwards; `text` may be
// called on either thread, and a box's callback runs on thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class LauncherContext;

// Bytes a drive must offer: 4 GiB. Exactly this much passes.
inline constexpr uint64_t kRequiredFreeBytes = 4294967296ull;

// The size shown to the player: 4.0 as "%5.2fG", a blank and "4.00G".
inline constexpr wchar_t kRequiredFreeSizeText[] = L" 4.00G";

// A message box a check asks for.
struct FreeSpaceBox {
  std::string titleId;
  // With a content id, the box shows that id's text (a plain message box);
  // otherwise it shows `content` literally.
  std::string contentId;
  std::wstring content;
  // An empty no-button id hides that button.
  std::string noButtonId;
  std::string yesButtonId;
  // The answer on thread 0: 1 for the yes-button, 0 for the no-button, the
  // close button, Esc or the system close. May be empty.
  std::function<void(int answer)> callback;
};

struct FreeSpaceHooks {
  // Bytes available to the user on the file system holding `drive`; false
  // when it cannot be measured. Default: GetFreeDiskSpaceW.
  std::function<bool(const std::wstring& drive, uint64_t* available)> measure;
  // The text of a text id in the current language ("" when missing).
  // Default: GetUiText (dialog_requests.h).
  std::function<std::wstring(const std::string& id)> text;
  // Shows the box over the main window. Default: ShowMsgBox for a box with
  // a content id, else ShowMsgBoxEx with the literal content.
  std::function<void(FreeSpaceBox box)> askPlayer;
};

// The process's one set of hooks, with the defaults above.
FreeSpaceHooks& GetFreeSpaceHooks();

// Measures the drive of `path`. Cannot be measured: a notice
// (STRING_ERROR_INVALID_DISKSPACE, button STRING_CONFIRM, no callback) and
// true; `callback` is not used. Short of kRequiredFreeBytes: a box titled
// STRING_ERROR_NOTICE with `content` as its literal text, the given buttons
// and `callback`, and false. Otherwise true, with no box.
bool CheckDriveFreeSpace(const std::wstring& path, const std::wstring& content, const std::string& noButtonId,
                         const std::string& yesButtonId, std::function<void(int answer)> callback);

// Before a fresh game download: the game folder's drive, then (when that
// one passed) the program file's drive, each with the text of
// STRING_ERROR_NEED_DISKSPACE filled with the size text and the single
// button STRING_CONFIRM. False when a drive is short.
bool CheckDiskSpaceOn(const std::wstring& gamePath, const std::wstring& programPath,
                      std::function<void(int answer)> callback);
// The same over the context's game folder and the running program's file.
bool CheckDiskSpace(const LauncherContext& context, std::function<void(int answer)> callback);

// Before a game update fetches its files: the same two drives with the
// question STRING_ERROR_NEED_DISKSPACE_R ("{p2}" the size text, "{p1}" the
// drive measured) and the buttons STRING_CANCEL (0) and
// STRING_DOWNLOAD_CONTINUE (1). False when a drive is short; the update then
// goes on only when the callback gets 1.
bool CheckDiskSpaceForUpdateOn(const std::wstring& gamePath, const std::wstring& programPath,
                               std::function<void(int answer)> callback);
bool CheckDiskSpaceForUpdate(const LauncherContext& context, std::function<void(int answer)> callback);

// The question of CheckDiskSpaceForUpdate for one drive, from the language
// file's text: every "{p2}" replaced by the size text, then every "{p1}" by
// `drive`. An empty text stays empty.
std::wstring DiskSpaceQuestion(const std::wstring& text, const std::wstring& drive);
