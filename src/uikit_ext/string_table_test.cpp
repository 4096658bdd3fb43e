#include "uikit_ext/string_table.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

// The text the line gives the id "ID" when it is the file's only line;
// nullptr when the line defines no "ID".
const wchar_t* TextOfLine(const std::string& line) {
  static std::wstring text;
  StringTable table;
  table.LoadFromMemory(line);
  text = table.GetText(L"ID");
  TextMap entries;
  ParseLanguageLines(SplitLanguageFileLines(line), &entries);
  return entries.count(L"ID") ? text.c_str() : nullptr;
}

TEST(StringTableTest, LineRules) {
  const struct {
    const char* line;
    const wchar_t* text;  // nullptr: no entry for "ID"
  } kCases[] = {
      {"ID = START", L"START"},
      {"ID=START", L"START"},
      {"\tID = START\t", L"START"},
      {"ID = START\r", L"START"},                   // CR LF line end
      {"ID =", nullptr},                            // one piece
      {"ID = ", nullptr},
      {"ID = =", L""},                              // two pieces, the second blank
      {"ID = a = b", nullptr},                      // three pieces
      {"ID = = b", nullptr},                        // three pieces, the middle one blank
      {"ID == text", L"text"},                      // adjacent "=" are one separator
      {"=ID=text=", L"text"},                       // empty pieces are not counted
      {";ID = text", nullptr},                      // commented-out entry
      {"I;D = text", nullptr},
      {"; Section title", nullptr},
      {"ID = x; y", L"x; y"},                       // ";" in the text is kept
      {"ID = \x1e" "a\x1f", L"\x1e" L"a\x1f"},      // 30 and 31 are not trimmed
      {"ID = 100%", L"100%"},
      {"ID = caf\xc3\xa9", L"caf\u00e9"},
      {"ID = a\xff" "b", L"a\ufffd" L"b"},          // invalid UTF-8
  };
  for (const auto& c : kCases) {
    const wchar_t* got = TextOfLine(c.line);
    if (c.text == nullptr) {
      EXPECT_EQ(nullptr, got) << c.line;
    } else {
      ASSERT_NE(nullptr, got) << c.line;
      EXPECT_EQ(std::wstring(c.text), got) << c.line;
    }
  }
}

TEST(StringTableTest, EscapesBecomeLineBreaks) {
  const struct {
    const wchar_t* raw;
    const wchar_t* shown;
  } kCases[] = {
      {L"a\\nb", L"a\nb"},
      {L"a\\rb", L"a\rb"},
      {L"a\\r\\nb", L"a\r\nb"},
      {L"a\\tb", L"a\\tb"},   // other escapes stay
      {L"a\\\\nb", L"a\\\nb"},
      {L"end\\", L"end\\"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.shown, ExpandLineBreakEscapes(c.raw)) << c.raw;

  StringTable table;
  table.LoadFromMemory("ID = one\\ntwo");
  EXPECT_EQ(L"one\ntwo", table.GetText(L"ID"));
  EXPECT_EQ("one\ntwo", table.GetTextUtf8("ID"));
}

TEST(StringTableTest, TheLaterLineWinsAndLinesEndAtLfOrNul) {
  StringTable table;
  const std::string file = std::string("; Common\r\nA = first\nB = b\0C = c\nA = second", 42);
  EXPECT_TRUE(table.LoadFromMemory(file));
  EXPECT_EQ(L"second", table.GetText(L"A"));
  EXPECT_EQ(L"b", table.GetText(L"B"));
  EXPECT_EQ(L"c", table.GetText(L"C"));  // the NUL ended B's line
  EXPECT_EQ(L"", table.GetText(L""));
  EXPECT_EQ(L"", table.GetText(L"MISSING"));
}

TEST(StringTableTest, OverridesReplaceOnlyKnownIds) {
  StringTable table;
  table.LoadFromMemory("STRING_GAME_TITLE = Launcher\nSTRING_START_GAME = START\n");
  table.SetOverrides({{L"STRING_GAME_TITLE", L"Varnholt"}, {L"STRING_ONLY_OVERRIDE", L"x"}});
  EXPECT_EQ(L"Varnholt", table.GetText(L"STRING_GAME_TITLE"));
  EXPECT_EQ(L"START", table.GetText(L"STRING_START_GAME"));
  // An id missing from the language file stays empty, override or not.
  EXPECT_EQ(L"", table.GetText(L"STRING_ONLY_OVERRIDE"));
  EXPECT_EQ("Varnholt", table.GetTextUtf8("STRING_GAME_TITLE"));

  // A language load keeps the channel's overrides until they are replaced.
  table.LoadFromMemory("STRING_GAME_TITLE = Lanceur\n");
  EXPECT_EQ(L"Varnholt", table.GetText(L"STRING_GAME_TITLE"));
  EXPECT_EQ(L"", table.GetText(L"STRING_START_GAME"));
  table.SetOverrides({});
  EXPECT_EQ(L"Lanceur", table.GetText(L"STRING_GAME_TITLE"));

  table.Replace({{L"A", L"a"}}, {{L"A", L"b"}});
  EXPECT_EQ(L"b", table.GetText(L"A"));
  table.Clear();
  EXPECT_EQ(L"", table.GetText(L"A"));
}

TEST(StringTableTest, ParseAddsToTheLanguageMap) {
  StringTable table;
  table.LoadFromMemory("A = a\n");
  EXPECT_FALSE(table.Parse({}));
  EXPECT_TRUE(table.Parse({L"B = b", L"A = again"}));
  EXPECT_EQ(L"again", table.GetText(L"A"));
  EXPECT_EQ(L"b", table.GetText(L"B"));
}

TEST(StringTableTest, LongLinesAreReadWholeFromDiskAndMemory) {
  ScratchFolder scratch;
  // 5000 bytes of text, with a two-byte character across byte 4095.
  std::string text(4093, 'x');
  text += "\xc3\xa9";
  text += std::string(5000 - text.size(), 'y');
  const std::string file = "LONG = " + text + "\nNEXT = after\n";
  WriteFileForTest(scratch.Path("en.ini"), file);

  StringTable fromDisk;
  ASSERT_TRUE(fromDisk.LoadFromFile(os::Utf8ToWide(scratch.Path("en.ini"))));
  EXPECT_EQ(os::Utf8ToWide(text), fromDisk.GetText(L"LONG"));
  EXPECT_EQ(L"after", fromDisk.GetText(L"NEXT"));

  StringTable fromMemory;
  ASSERT_TRUE(fromMemory.LoadFromMemory(file));
  EXPECT_EQ(os::Utf8ToWide(text), fromMemory.GetText(L"LONG"));
}

TEST(StringTableTest, AFileThatCannotBeReadEmptiesTheLanguageMap) {
  ScratchFolder scratch;
  StringTable table;
  table.LoadFromMemory("A = a\n");
  table.SetOverrides({{L"A", L"o"}});
  EXPECT_FALSE(table.LoadFromFile(os::Utf8ToWide(scratch.Path("missing.ini"))));
  EXPECT_EQ(L"", table.GetText(L"A"));

  // Too large a file is refused whole, from disk and from memory.
  std::string big = "A = a\n";
  big += std::string(kMaxLanguageFileBytes, ';');
  WriteFileForTest(scratch.Path("big.ini"), big);
  table.LoadFromMemory("A = a\n");
  EXPECT_FALSE(table.LoadFromFile(os::Utf8ToWide(scratch.Path("big.ini"))));
  EXPECT_EQ(L"", table.GetText(L"A"));
  table.LoadFromMemory("A = a\n");
  EXPECT_FALSE(table.LoadFromMemory(big));
  EXPECT_EQ(L"", table.GetText(L"A"));
  // A file of exactly the cap still loads.
  big.resize(kMaxLanguageFileBytes);
  EXPECT_TRUE(table.LoadFromMemory(big));
  EXPECT_EQ(L"o", table.GetText(L"A"));
}

TEST(StringTableTest, AByteOrderMarkStaysOnTheFirstLine) {
  StringTable table;
  table.LoadFromMemory("\xef\xbb\xbf; Common\nA = a\n");
  EXPECT_EQ(L"a", table.GetText(L"A"));
  table.LoadFromMemory("\xef\xbb\xbf" "A = a\n");
  EXPECT_EQ(L"", table.GetText(L"A"));
  EXPECT_EQ(L"a", table.GetText(L"\ufeff" L"A"));
}

// Thread 1 reads while thread 0 reloads the language and then the overrides,
// as a language switch does: every read sees a whole file and the override.
TEST(StringTableTest, ReadsDuringReloadsSeeWholeTablesWithTheirOverride) {
  StringTable table;
  const std::string english = "STRING_GAME_TITLE = Launcher\nSTRING_START_GAME = START\n";
  const std::string french = "STRING_GAME_TITLE = Lanceur\nSTRING_START_GAME = JOUER\n";
  const TextMap overrides = {{L"STRING_GAME_TITLE", L"Varnholt"}};
  table.LoadFromMemory(english);
  table.SetOverrides(overrides);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (table.GetText(L"STRING_GAME_TITLE") != L"Varnholt") bad.fetch_add(1);
      const std::string start = table.GetTextUtf8("STRING_START_GAME");
      if (start != "START" && start != "JOUER") bad.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    table.LoadFromMemory(i % 2 ? french : english);
    table.SetOverrides(overrides);
  }
  while (reads.load() < 100) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(0, bad.load());
}

TEST(StringTableTest, InstanceIsOneTable) {
  EXPECT_EQ(&StringTable::Instance(), &StringTable::Instance());
}

}  // namespace
