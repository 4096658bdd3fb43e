// The error texts a failed update state shows and reports, made readable:
// one line each, a path cut to a readable length, and the cause of a file
// error named in words beside its number.
//
//   state->errorText = "Parse Failed:" + OneLineText(parseError);
//   SetSaveFailure(state, "game/tmp_version_map.txt", os::LastWindowsError());
//   // errorText "Save Failed:game/tmp_version_map.txt",
//   // errorDetail "the disk is write-protected (19)"
//
// Thread rules: no state; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state.h"

// The longest path an error text shows, in bytes.
inline constexpr size_t kShownPathLimit = 96;

// The text on one line: each run of line feeds, carriage returns and tabs
// (with the blanks around it) becomes one blank; blanks at both ends go.
std::string OneLineText(const std::string& text);

// The path as an error text shows it: unchanged up to kShownPathLimit
// bytes; a longer one keeps its end (the file name and the folders nearest
// to it), starting at a "/" where one is near and never inside a UTF-8
// character, behind "...".
std::string ShownPath(const std::string& path);

// The cause of a file error: the words for the Windows error number and the
// number in parentheses ("access denied (5)"); the number alone when the
// table has no words for it.
std::string WindowsErrorCause(int windowsError);

// An error number with its words when the table has them ("19: the disk is
// write-protected"), else the number alone ("10001").
std::string ErrorNumberText(int32_t error);

// What the apply step writes behind a failed file, in parentheses: the
// kind ApplyErrorKindName names ("Occupied"), or, for a number it has no
// kind for, ErrorNumberText.
std::string ApplyFailureKind(int32_t error);

// A file the state must keep could not be written: error text "Save
// Failed:" and the shown path, detail the cause.
void SetSaveFailure(State* state, const std::string& path, int windowsError);
