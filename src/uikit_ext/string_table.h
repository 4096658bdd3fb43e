// The process-wide table of UI texts, looked up by text id ("STRING_..."):
// the language map, filled from the language file of the UI language
// ("resources/lang/<code>.ini"), and the override map, filled from the
// channel configuration's "OverwriteStrings". A lookup takes the language
// map's text and lets the override map replace it; an id the language map
// lacks yields "" even when the override map has it.
//
//   StringTable& table = StringTable::Instance();
//   table.LoadFromMemory(bytesOfEnIni);                 // thread 0
//   table.SetOverrides({{L"STRING_GAME_TITLE", L"Varnholt"}});
//   std::wstring start = table.GetText(L"STRING_START_GAME");       // L"START"
//   std::string notice = table.GetTextUtf8("STRING_ERROR_NOTICE");  // thread 1 too
//
// A language file is UTF-8, one "ID = text" a line (LF or CR LF; a NUL byte
// also ends a line), ";" comments; see ParseLanguageLines for the rules.
// Texts may hold "%ls"/"%s" for the caller to fill (through
// SubstituteArguments, never printf) and the escapes backslash-r and
// backslash-n, which a lookup turns into CR and LF.
//
// Reloads are atomic: each load parses into a new map and swaps it in as a
// whole. LoadFromFile and LoadFromMemory replace the language map and keep
// the override map; the UI start-up and the skin reload read the language
// file and the channel's overrides first and swap both maps in at once
// (Replace), so a reader on thread 1 never sees a text without its override
// nor a half-read file.
//
// Thread rules: loaded on thread 0 (start-up, language switch, skin
// update), read on threads 0 and 1. Every member is safe from any thread:
// one reader-writer lock guards both maps, shared for the lookups,
// exclusive for the swaps.
#pragma once

#include <cstddef>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

// Text id -> text.
using TextMap = std::map<std::wstring, std::wstring>;

// Largest language file read; a bigger one is refused whole.
inline constexpr size_t kMaxLanguageFileBytes = 1024 * 1024;

// Removes leading and trailing spaces and code units below 30 (tab, CR, LF
// and the other control characters up to 29); 30 and 31 stay.
std::wstring TrimLanguageText(std::wstring_view text);

// The file's lines: a LF or a NUL byte ends a line, however long; each line
// is decoded from UTF-8 (invalid bytes become U+FFFD) and trimmed, and the
// empty ones are dropped. A byte-order mark stays part of the first line.
std::vector<std::wstring> SplitLanguageFileLines(std::string_view bytes);

// Adds the entries of `lines` to `map`, in order. A line is split at "=",
// adjacent "=" counting as one separator and empty pieces not counted; only
// a line of exactly two pieces is an entry: key = first piece trimmed, text
// = second piece trimmed. A key holding ";" (a commented-out entry) is
// skipped; a later entry replaces an earlier one with the same key. So
// "ID = text", "ID=text" and "ID == text" are entries; "ID =", "; title" and
// "ID = a = b" are not; "ID = =" maps ID to "". False when `lines` is empty.
// REQUIRES: map is not null.
bool ParseLanguageLines(const std::vector<std::wstring>& lines, TextMap* map);

// The language map of a language file's bytes (SplitLanguageFileLines,
// then ParseLanguageLines). False, *map untouched, when there are more than
// kMaxLanguageFileBytes. REQUIRES: map is not null.
bool ParseLanguageFileBytes(std::string_view bytes, TextMap* map);

// The language map of the file at `path`, read whole (a line of any length
// stays one line). False, *map untouched, when the file cannot be opened or
// read or holds more than kMaxLanguageFileBytes. REQUIRES: map is not null.
bool ReadLanguageFileFromDisk(const std::wstring& path, TextMap* map);

// Every backslash + "r" becomes CR, then every backslash + "n" becomes LF;
// a backslash before any other character stays.
std::wstring ExpandLineBreakEscapes(std::wstring text);

class StringTable {
 public:
  // The one table of the process, made empty on first use.
  static StringTable& Instance();

  StringTable() = default;
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Reads the language file at `path` (ReadLanguageFileFromDisk) and swaps
  // its entries in as the language map; the override map stays. False when
  // the file cannot be opened or read or is too large; the language map is
  // then empty.
  bool LoadFromFile(const std::wstring& path);
  // The same for a file's bytes (the archive's entry). False, the language
  // map empty, when there are more than kMaxLanguageFileBytes.
  bool LoadFromMemory(std::string_view bytes);
  // Adds the entries of `lines` (ParseLanguageLines) to the language map.
  // False when `lines` is empty.
  bool Parse(const std::vector<std::wstring>& lines);

  // Replaces the override map as a whole.
  void SetOverrides(TextMap overrides);
  // Replaces both maps at once.
  void Replace(TextMap language, TextMap overrides);
  // Empties both maps.
  void Clear();

  // "" for an empty id and for an id the language map lacks; otherwise the
  // language map's text, or the override map's when it has the id, with the
  // line-break escapes expanded.
  std::wstring GetText(std::wstring_view id) const;
  // GetText with a UTF-8 id and result.
  std::string GetTextUtf8(std::string_view id) const;

 private:
  mutable std::shared_mutex mutex_;
  TextMap language_;   // guarded by mutex_
  TextMap overrides_;  // guarded by mutex_
};
