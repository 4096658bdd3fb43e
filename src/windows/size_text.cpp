#include "windows/size_text.h"

#include <cwchar>

std::wstring FormatSizeText(uint64_t bytes) {
  const float n = static_cast<float>(bytes);
  wchar_t text[32];
  if (bytes < (uint64_t{1} << 20)) {
    std::swprintf(text, 32, L"%5.2fKB", static_cast<double>(n * 0x1p-10f));
  } else if (bytes < (uint64_t{1} << 30)) {
    std::swprintf(text, 32, L"%5.2fM", static_cast<double>(n * 0x1p-20f));
  } else {
    std::swprintf(text, 32, L"%5.2fG", static_cast<double>(n * 0x1p-30f));
  }
  return text;
}
