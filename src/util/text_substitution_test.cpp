/*
 * Feeds texts with placeholders, percent pairs and printf directives to the substitution and
 * compares the whole result, then does in-place replacements.
 */
#include "util/text_substitution.h"

#include <gtest/gtest.h>

namespace {

struct SubstitutionCase {
  const wchar_t* text;
  std::vector<std::wstring> arguments;
  size_t maxLength;
  const wchar_t* expected;
};

TEST(TextSubstitutionTest, FillsOnlyStringPlaceholdersAndPercentPairs) {
  const SubstitutionCase cases[] = {
      {L"Not enough disk space. %ls needed.", {L" 4.00G"}, std::wstring::npos,
       L"Not enough disk space.  4.00G needed."},
      {L"%s and %ls", {L"a", L"b"}, std::wstring::npos, L"a and b"},
      {L"100%% done", {}, std::wstring::npos, L"100% done"},
      // Anything a printf would read as a conversion stays as written.
      {L"%d %n %x %5.2f %", {L"unused"}, std::wstring::npos, L"%d %n %x %5.2f %"},
      {L"%ls, %ls, %ls", {L"one"}, std::wstring::npos, L"one, , "},
      {L"%%ls", {L"x"}, std::wstring::npos, L"%ls"},
      {L"abc%ls", {L"defgh"}, 5, L"abcde"},
      {L"", {L"x"}, std::wstring::npos, L""},
  };
  for (const SubstitutionCase& c : cases) {
    // In the "abc%ls" row the full text "abcdefgh" is cut to 5, so the limit applies after the
    // values are filled in.
    EXPECT_EQ(SubstituteArguments(c.text, c.arguments, c.maxLength), c.expected) << c.text;
  }
}

TEST(TextSubstitutionTest, ReplaceAllDoesNotSearchItsReplacement) {
  std::wstring text = L"{p1}/{p1}";
  // The replacement holds the searched text twice; a search that went back over it would not end.
  ReplaceAllW(&text, L"{p1}", L"{p1}{p1}");
  EXPECT_EQ(text, L"{p1}{p1}/{p1}{p1}");
  ReplaceAllW(&text, L"", L"x");
  EXPECT_EQ(text, L"{p1}{p1}/{p1}{p1}");
  // A null text is allowed and does nothing; the call has to return without a crash.
  ReplaceAllW(nullptr, L"a", L"b");
}

}  // namespace
