/*
 * Checks ParseCommandLine by table and by a few direct calls. The table covers which mode a word
 * list selects and which options count as given; the second test covers the texts that the
 * one-shot modes carry. The process-wide options are not touched, so the tests leave no state
 * behind.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, Table) {
  // One character over kMaxLength, the shortest value that is refused.
  const std::wstring kLong32(32, L'x');
  // Has to outlive kCases, which keeps this string's c_str() pointer in the row for the longest
  // accepted value.
  const std::wstring kLong31(31, L'x');
  const struct {
    std::vector<std::wstring> words;  // after the program name
    StartMode mode;
    // One pointer states two expectations: whether the flag is set, and the text. Null means flag
    // false and text empty.
    const wchar_t* language;  // nullptr: not given
    const wchar_t* platform;
    const wchar_t* antiAlias;
  } kCases[] = {
      {{}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"set_language", L"ja"}, StartMode::kNormal, L"ja", nullptr, nullptr},
      {{L"set_language", L"fr", L"taa"}, StartMode::kNormal, L"fr", nullptr, L"taa"},
      {{L"set_language", L"", L"taa"}, StartMode::kNormal, nullptr, nullptr, L"taa"},
      {{L"set_language", L""}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"set_platform", L"abc"}, StartMode::kNormal, nullptr, L"abc", nullptr},
      {{L"set_platform", L"abc", L"x"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"set_language", kLong32}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"set_language", kLong31}, StartMode::kNormal, kLong31.c_str(), nullptr, nullptr},
      {{L"set_language", L"fr", kLong32}, StartMode::kNormal, L"fr", nullptr, nullptr},
      {{L"Set_Language", L"fr"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"set_language", L"fr", L"taa", L"x"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"foo", L"bar"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"replace", L"a", L"b", L"c"}, StartMode::kReplace, nullptr, nullptr, nullptr},
      {{L"replace", L"a", L"b", L"c", L"d"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"make_version", L"1.2.3"}, StartMode::kMakeVersion, nullptr, nullptr, nullptr},
      {{L"make_version", L""}, StartMode::kMakeVersion, nullptr, nullptr, nullptr},
      {{L"make_version", L"1.2.3", L"x"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"make_version"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"MAKE_VERSION", L"1"}, StartMode::kNormal, nullptr, nullptr, nullptr},
      {{L"make_dependence_version", L"2"}, StartMode::kMakeDependenceVersion, nullptr, nullptr,
       nullptr},
  };
  for (const auto& c : kCases) {
    std::vector<std::wstring> words = {L"launcher.exe"};
    // The rows omit the program name, so a row of two words is parsed as a count of three.
    words.insert(words.end(), c.words.begin(), c.words.end());
    const CommandLine line = ParseCommandLine(words);
    // Rows have no name of their own; the printed words identify the failing one.
    const std::string name = ::testing::PrintToString(c.words);
    EXPECT_EQ(c.mode, line.mode) << name;
    EXPECT_EQ(c.language != nullptr, line.options.languageGiven) << name;
    // The parsed side is a std::wstring, so the characters are compared, not the pointers.
    EXPECT_EQ(c.language ? c.language : L"", line.options.language) << name;
    EXPECT_EQ(c.platform != nullptr, line.options.platformGiven) << name;
    EXPECT_EQ(c.platform ? c.platform : L"", line.options.platform) << name;
    EXPECT_EQ(c.antiAlias != nullptr, line.options.antiAliasWordGiven) << name;
    EXPECT_EQ(c.antiAlias ? c.antiAlias : L"", line.options.antiAliasWord) << name;
  }
}

// Mode values skip the length and emptiness checks that option values go through: a path passes as
// a version, and an empty last word still selects the replace mode.
TEST(CommandLineTest, ModeValuesAreTakenAsTheyStand) {
  CommandLine line = ParseCommandLine({L"launcher.exe", L"make_version", L"C:\\build"});
  EXPECT_EQ(StartMode::kMakeVersion, line.mode);
  EXPECT_EQ(L"C:\\build", line.version);

  line = ParseCommandLine({L"launcher.exe", L"replace", L"./launcher_temp.exe",
                           L"./launcher.exe", L""});
  EXPECT_EQ(StartMode::kReplace, line.mode);
  EXPECT_EQ(L"./launcher_temp.exe", line.replaceSource);
  EXPECT_EQ(L"./launcher.exe", line.replaceTarget);
  // The empty word still counts towards the five that "replace" needs; leaving it out would give
  // the normal start.
  EXPECT_EQ(L"", line.runAfter);

  // No words at all (not even the program) is the normal start.
  EXPECT_EQ(StartMode::kNormal, ParseCommandLine({}).mode);
}

}  // namespace
