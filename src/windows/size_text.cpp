/*
 * Formats byte counts and builds the speed and progress texts from them. Speeds are brought into
 * the 64-bit range before they reach the size formatter, so a speed and a size share one layout.
 * Language texts take their value by substitution, not through printf.
 */
#include "windows/size_text.h"

#include <cmath>
#include <cwchar>
#include <limits>

#include "util/text_substitution.h"

std::wstring FormatSizeText(uint64_t bytes) {
  const float n = static_cast<float>(bytes);
  wchar_t text[32];
  // The unit is picked from the exact integer, not from the rounded float: 2^30 - 1 becomes 2^30
  // as a float but still prints as 1024.00M.
  if (bytes < (uint64_t{1} << 20)) {
    std::swprintf(text, 32, L"%5.2fKB", static_cast<double>(n * 0x1p-10f));
  } else if (bytes < (uint64_t{1} << 30)) {
    std::swprintf(text, 32, L"%5.2fM", static_cast<double>(n * 0x1p-20f));
  } else {
    std::swprintf(text, 32, L"%5.2fG", static_cast<double>(n * 0x1p-30f));
  }
  return text;
}

std::wstring DownloadInfoLine(int64_t doneBytes, int64_t totalBytes, int languageType) {
  const float percent = static_cast<float>(doneBytes) / static_cast<float>(totalBytes) * 100.0f;
  const std::wstring done = FormatSizeText(static_cast<uint64_t>(doneBytes < 0 ? 0 : doneBytes));
  const std::wstring total = FormatSizeText(static_cast<uint64_t>(totalBytes));
  wchar_t number[64];
  if (languageType == kTurkishLanguageType) {
    // The first two percent signs print one literal sign; the third opens the number's format.
    std::swprintf(number, 64, L"%%%5.2f", static_cast<double>(percent));
  } else {
    std::swprintf(number, 64, L"%5.2f%%", static_cast<double>(percent));
  }
  std::wstring line = std::wstring(number) + L" (" + done + L"/" + total + L")";
  if (line.size() > kMaxDownloadTextLength) line.resize(kMaxDownloadTextLength);
  return line;
}

std::wstring DownloadSpeedValue(double bytesPerSecond) {
  uint64_t bytes = 0;
  // 2^64 is the first double too big for uint64_t, and converting it would be undefined behaviour,
  // so it is capped before the cast.
  if (bytesPerSecond >= 0x1p64) {
    bytes = std::numeric_limits<uint64_t>::max();
  } else if (bytesPerSecond > 0) {  // false for NaN too
    bytes = static_cast<uint64_t>(bytesPerSecond);
  }
  return FormatSizeText(bytes);
}

std::wstring SpeedText(double bytesPerSecond) { return DownloadSpeedValue(bytesPerSecond) + L"/S"; }

std::wstring FillTextArgument(const std::wstring& languageText, const std::wstring& value) {
  return SubstituteArguments(languageText, {value}, kMaxDownloadTextLength);
}
