// Language files come with the skin archive, which the launcher's own update
// replaces: any bytes must load into a table whose entries obey the line
// rules, and looking every entry up must work.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "uikit_ext/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TextMap entries;
  ParseLanguageLines(SplitLanguageFileLines(bytes), &entries);
  for (const auto& [key, text] : entries) {
    // A key is trimmed and never holds the separator or a comment mark.
    if (key.find(L'=') != std::wstring::npos || key.find(L';') != std::wstring::npos) {
      __builtin_trap();
    }
    if (key != TrimLanguageText(key) || text != TrimLanguageText(text)) __builtin_trap();
    if (text.find(L'=') != std::wstring::npos) __builtin_trap();
  }

  // The whole-file parse gives the same entries as the lines do.
  TextMap whole;
  if (ParseLanguageFileBytes(bytes, &whole) != (size <= kMaxLanguageFileBytes)) __builtin_trap();
  if (size <= kMaxLanguageFileBytes && whole != entries) __builtin_trap();

  StringTable table;
  if (!table.LoadFromMemory(bytes) && size <= kMaxLanguageFileBytes) __builtin_trap();
  table.SetOverrides({{L"STRING_GAME_TITLE", L"title"}});
  // A text of the file is data, never a format: looking it up returns it as
  // it stands, whatever "%" it holds.
  for (const auto& [key, text] : entries) {
    const std::wstring shown = table.GetText(key);
    if (key.empty()) {
      if (!shown.empty()) __builtin_trap();
      continue;
    }
    if (key != L"STRING_GAME_TITLE" && shown != ExpandLineBreakEscapes(text)) __builtin_trap();
    table.GetTextUtf8(std::string(bytes.substr(0, 64)));
  }
  return 0;
}
