/*
 * Parses "id = text" language files and serves their texts by id, with a second map of overrides
 * laid over them. Bytes are split into trimmed lines, lines become map entries, and the finished
 * map is swapped into the table. Parsing happens before the lock is taken, so readers wait only
 * for the swap or merge. Line-break escapes stay in the stored texts and are expanded at each
 * lookup.
 */
#include "uikit_ext/string_table.h"

#include <cstdint>
#include <fstream>
#include <mutex>
#include <utility>

#include "platform/os/wide_text.h"

namespace {

// Covers tab, CR and LF along with the space. The cast keeps a negative wchar_t from counting as
// small.
bool IsTrimmed(wchar_t c) { return c == L' ' || static_cast<uint32_t>(c) < 30; }

// Replaces every `from` (two characters) by `to`, left to right.
void ReplaceEscape(std::wstring* text, std::wstring_view from, wchar_t to) {
  size_t at = 0;
  while ((at = text->find(from, at)) != std::wstring::npos) {
    text->replace(at, from.size(), 1, to);
    // Steps over the character just written, so it is not examined again.
    ++at;
  }
}

}  // namespace

std::wstring TrimLanguageText(std::wstring_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return std::wstring(text.substr(begin, end - begin));
}

std::vector<std::wstring> SplitLanguageFileLines(std::string_view bytes) {
  std::vector<std::wstring> lines;
  size_t begin = 0;
  // One position past the end stands for the LF that closes the last line.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    // A null byte ends a line just as LF does. The size test guards the extra last round, which
    // has no byte to read.
    if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\0') continue;
    // Cutting before decoding is sound, as neither byte occurs inside a multi-byte UTF-8
    // character.
    std::wstring line = TrimLanguageText(os::Utf8ToWide(bytes.substr(begin, i - begin)));
    if (!line.empty()) lines.push_back(std::move(line));
    begin = i + 1;
  }
  return lines;
}

bool ParseLanguageLines(const std::vector<std::wstring>& lines, TextMap* map) {
  if (lines.empty()) return false;
  for (const std::wstring& line : lines) {
    std::wstring_view rest(line);
    // The third slot only serves to detect a line with too many pieces. "A=b" gives two and is
    // kept, "A=b=c" gives three and is skipped, and "A=" gives one and is skipped. Empty pieces do
    // not count, so "A==b" is kept.
    std::wstring_view pieces[3];
    size_t count = 0;
    while (!rest.empty() && count < 3) {
      const size_t separator = rest.find(L'=');
      const std::wstring_view piece = rest.substr(0, separator);
      if (!piece.empty()) pieces[count++] = piece;
      if (separator == std::wstring_view::npos) break;
      rest.remove_prefix(separator + 1);
    }
    if (count != 2) continue;
    std::wstring key = TrimLanguageText(pieces[0]);
    // A semicolon anywhere in the key drops the line; one in the text is kept.
    if (key.find(L';') != std::wstring::npos) continue;
    (*map)[std::move(key)] = TrimLanguageText(pieces[1]);
  }
  return true;
}

bool ParseLanguageFileBytes(std::string_view bytes, TextMap* map) {
  if (bytes.size() > kMaxLanguageFileBytes) return false;
  TextMap parsed;
  // The result is ignored on purpose: a file without lines is valid and gives an empty map.
  ParseLanguageLines(SplitLanguageFileLines(bytes), &parsed);
  // Replaces the caller's map only now, so an oversized file leaves it untouched.
  map->swap(parsed);
  return true;
}

bool ReadLanguageFileFromDisk(const std::wstring& path, TextMap* map) {
  std::ifstream in(os::WideToUtf8(path), std::ios::binary);
  if (!in) return false;
  // One byte more than the cap tells a file that is too large.
  std::string bytes(kMaxLanguageFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end early is normal and sets other flags, so only a real read error counts.
  if (in.bad()) return false;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return ParseLanguageFileBytes(bytes, map);
}

std::wstring ExpandLineBreakEscapes(std::wstring text) {
  ReplaceEscape(&text, L"\\r", L'\r');
  ReplaceEscape(&text, L"\\n", L'\n');
  return text;
}

StringTable& StringTable::Instance() {
  static StringTable table;
  return table;
}

bool StringTable::LoadFromFile(const std::wstring& path) {
  TextMap language;
  const bool loaded = ReadLanguageFileFromDisk(path, &language);
  std::unique_lock lock(mutex_);
  // After a failed load `language` is empty, so the table loses its old texts as well.
  language_.swap(language);
  return loaded;
}

bool StringTable::LoadFromMemory(std::string_view bytes) {
  TextMap language;
  const bool loaded = ParseLanguageFileBytes(bytes, &language);
  std::unique_lock lock(mutex_);
  language_.swap(language);
  return loaded;
}

bool StringTable::Parse(const std::vector<std::wstring>& lines) {
  TextMap added;
  if (!ParseLanguageLines(lines, &added)) return false;
  std::unique_lock lock(mutex_);
  // Merges into the existing texts, where the two loads above replace them all.
  for (auto& [key, text] : added) language_.insert_or_assign(key, std::move(text));
  return true;
}

void StringTable::SetOverrides(TextMap overrides) {
  std::unique_lock lock(mutex_);
  overrides_.swap(overrides);
}

void StringTable::Replace(TextMap language, TextMap overrides) {
  // One lock covers both swaps, so no reader sees the new language with the old overrides.
  std::unique_lock lock(mutex_);
  language_.swap(language);
  overrides_.swap(overrides);
}

void StringTable::Clear() { Replace({}, {}); }

std::wstring StringTable::GetText(std::wstring_view id) const {
  if (id.empty()) return std::wstring();
  std::wstring text;
  {
    std::shared_lock lock(mutex_);
    const auto found = language_.find(std::wstring(id));
    // An override counts only for an id that the language itself has.
    if (found == language_.end()) return std::wstring();
    const auto overridden = overrides_.find(found->first);
    // Copied while the lock is held, because a later swap could destroy the stored string.
    text = overridden != overrides_.end() ? overridden->second : found->second;
  }
  return text.empty() ? text : ExpandLineBreakEscapes(std::move(text));
}

std::string StringTable::GetTextUtf8(std::string_view id) const {
  return os::WideToUtf8(GetText(os::Utf8ToWide(id)));
}
