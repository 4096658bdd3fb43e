// Opening the files a patch is applied between: the patch and the old file
// for reading, the new file created anew. The old and new files may be held
// by another process for a moment (a game client that is closing, a virus
// scanner), so their opening is retried on sharing, lock and access errors.
//
//   int error = 0;
//   int fd = OpenWithSharingRetries([&] { return OpenPatchFileForReading(path); }, &error);
//   if (fd < 0) return Fail(error);   // error: a Windows error number
//   int64_t size = 0;
//   if (!PatchFileSize(fd, &size, &error)) ...
//
// Thread rules: the open functions may be called from any thread.
// SetPatchRetrySleepForTesting must not race with an open in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kPatchOpenTries = 3;
inline constexpr int kPatchOpenRetryDelayMs = 1000;

// Windows' "file too large": a file of 2^31 bytes or more lies outside the
// patch formats and is refused instead of having its size cut short.
inline constexpr int kErrorFileTooLarge = 223;

// Opens an existing file for reading (others may read and write it). A
// folder is refused with EISDIR, as a folder cannot be opened as a file.
// Returns the descriptor or -1 with errno set.
int OpenPatchFileForReading(const std::string& path);

// Creates the file anew (emptied when it exists) for reading and writing.
// Returns the descriptor or -1 with errno set.
int CreatePatchFileForWriting(const std::string& path);

// Calls `openOnce` (a descriptor, or -1 with errno set) up to
// kPatchOpenTries times, waiting kPatchOpenRetryDelayMs after a failure that
// maps to Windows error 32 (sharing), 33 (lock) or 5 (access denied).
// Returns the descriptor; or -1 with `windowsError` set to the last
// failure's Windows error number.
int OpenWithSharingRetries(const std::function<int()>& openOnce, int* windowsError);

// The file's size. False with `windowsError` set when it cannot be read or
// is 2^31 bytes or more (kErrorFileTooLarge).
bool PatchFileSize(int fd, int64_t* size, int* windowsError);

// Replaces the wait between tries (a real sleep by default) so that tests
// need not wait; an empty function restores the real sleep.
void SetPatchRetrySleepForTesting(std::function<void(int milliseconds)> sleep);
