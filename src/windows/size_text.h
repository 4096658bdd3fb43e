// The size, speed and progress texts the windows show while files
// download (the asset download page, the pre-download pages and popup, the
// install-path window), as pure functions.
//
//   FormatSizeText(512)                       -> L" 0.50KB"
//   FormatSizeText(3 << 20)                   -> L" 3.00M"
//   DownloadInfoLine(1 << 20, 4 << 20, 0)     -> L"25.00% ( 1.00M/ 4.00M)"
//   FillTextArgument(GetUiText("STRING_DOWNLOAD_SPEED"), DownloadSpeedValue(2048.0))
//                                             -> L"Download speed:  2.00KB/S"
//   FillTextArgument(GetUiText("STRING_DOWNLOAD_TIME"), FormatHms(3725))
//                                             -> L"Time remaining: 01:02:05"
//
// (The time's "hh:mm:ss" is FormatHms of util/string_util.h.)
//
// A text from a language file is never a printf format: its "%ls" takes the
// value through util/text_substitution, and every other "%" in it stays as
// written. Only the numbers of these functions' own fixed formats go
// through printf.
//
// Thread rules: none (pure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The most characters of a download text or line.
inline constexpr size_t kMaxDownloadTextLength = 259;
// The language index of "tr": its percent sign stands before the number.
inline constexpr int kTurkishLanguageType = 10;

// A byte count: below 2^20 "%5.2fKB" of n / 2^10, below 2^30 "%5.2fM" of
// n / 2^20, else "%5.2fG" of n / 2^30, the quotient computed in single
// precision (n converted to a float, times 2^-10, 2^-20 or 2^-30). At most
// 31 characters.
std::wstring FormatSizeText(uint64_t bytes);

// The progress line of the download page: percent (done / total x 100 in
// single precision) as "%5.2f%%", or "%%%5.2f" in Turkish, then the done
// and total sizes as " (done/total)". REQUIRES: total > 0.
std::wstring DownloadInfoLine(int64_t doneBytes, int64_t totalBytes, int languageType);

// The speed as a byte count (below 0 or not a number counts as 0; above
// the 64-bit range as its top), its size text.
std::wstring DownloadSpeedValue(double bytesPerSecond);

// The size text of a speed with "/S": what the pre-download pages show.
std::wstring SpeedText(double bytesPerSecond);

// The speed line of a paused download: the value "0.00KB".
inline constexpr wchar_t kPausedSpeedValue[] = L"0.00KB";

// `languageText` (a text of the language file, outside input) with its
// first "%ls" (or "%s") replaced by `value`, "%%" as "%", any other "%"
// kept; cut to kMaxDownloadTextLength.
std::wstring FillTextArgument(const std::wstring& languageText, const std::wstring& value);
