// The texts the download and apply states give a file they could not write
// or replace: the notice for files that other programs hold, and the short
// kind of an error number that follows a path in a failure entry, as in
// "ZELT_Data/level0(Occupied)".
//
//   state.thirdText = GetFileOccupiedText();
//   state.errorDetail = path + "(" + ApplyErrorKindName(os::kErrorSharingViolation) + ")";
//
// Thread rules: pure, or reading the string table through the dialog
// hooks; callable from any thread.
#pragma once

#include <cstdint>
#include <string>

// The text of STRING_ERROR_UPDATE_FILE_OCCUPIED; when the string table has
// none (empty, or the id itself), the English text "Update failed because
// game resources are already in use. Please restart your computer and try
// again."
std::string GetFileOccupiedText();

// 2, 3 "Missing"; 5 "Denied"; 8, 14 "NoMemory"; os::kErrorSharingViolation,
// os::kErrorLockViolation "Occupied"; 39, 112 "DiskFull"; 10000 and -1 to -6
// "PatchFail"; 10001, 10002 "BadPatch"; any
// other number in decimal.
std::string ApplyErrorKindName(int32_t error);
