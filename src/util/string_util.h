// Small text functions: splitting, the hours-minutes-seconds form, the
// patch-file suffix.
//
//   std::vector<std::string> pieces;
//   SplitString("10077_5_3", "_", &pieces);   // 3: "10077", "5", "3"
//   FormatHms(3661);                          // L"01:01:01"
#pragma once

#include <string>
#include <vector>

// Empties `pieces`, cuts `text` at each occurrence of `separator` (found as
// the first position of any one of its characters, skipped by its whole
// length) and returns the number of pieces. A trailing separator adds no
// empty piece. 0 for an empty text or an empty separator.
int SplitString(const std::string& text, const std::string& separator,
                std::vector<std::string>* pieces);
int SplitStringW(const std::wstring& text, const std::wstring& separator,
                 std::vector<std::wstring>* pieces);

// Seconds as "%02d:%02d:%02d"; hours have no upper bound. A negative count
// shows as "00:00:00".
std::wstring FormatHms(int seconds);

// ".zvdiff" while UseSecondPatchSuffix is set, else ".patch".
// Runs on thread 1 (the only thread that sets or reads the flag).
const char* GetPatchSuffix();
void SetUseSecondPatchSuffix(bool use);
bool UseSecondPatchSuffix();
