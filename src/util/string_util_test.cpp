/*
 * Runs tables of texts and durations through the splitting and formatting functions, and flips the
 * patch suffix flag both ways. The split rows go through the narrow and the wide function. The
 * suffix test leaves the process-wide flag off, as it found it.
 */
#include "util/string_util.h"

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"

namespace {

TEST(StringUtilTest, SplitString) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a_b_c", "_", {"a", "b", "c"}},
      {"a__b", "_", {"a", "", "b"}},
      {"_a", "_", {"", "a"}},
      {"a_", "_", {"a"}},
      {"_", "_", {""}},
      {"abc", "_", {"abc"}},
      {"", "_", {}},
      {"abc", "", {}},
      {"10077_5_3", "_", {"10077", "5", "3"}},
      // Any one character of the separator cuts; its whole length is skipped.
      {"a-b_cd", "_-", {"a", "", "d"}},
      // A separator longer than what is left ends the text.
      {"a_", "_x", {"a"}},
      {"a_b", "_x", {"a"}},
  };
  // Take "a-b_cd" with "_-": the cut at 1 gives "a" and moves to 3, where "_" cuts again at once
  // and gives "", then the rest from 5 is "d".
  for (const Case& c : cases) {
    // The stale entry shows that old content is removed, also in the rows that return 0.
    std::vector<std::string> pieces = {"stale"};
    EXPECT_EQ(static_cast<int>(c.pieces.size()), SplitString(c.text, c.separator, &pieces))
        << c.text << " " << c.separator;
    EXPECT_EQ(c.pieces, pieces) << c.text << " " << c.separator;

    std::vector<std::wstring> wide = {L"stale"};
    std::vector<std::wstring> expected;
    for (const std::string& piece : c.pieces) expected.push_back(os::Utf8ToWide(piece));
    EXPECT_EQ(static_cast<int>(expected.size()),
              SplitStringW(os::Utf8ToWide(c.text), os::Utf8ToWide(c.separator), &wide));
    EXPECT_EQ(expected, wide);
  }
}

TEST(StringUtilTest, FormatHms) {
  struct Case {
    int seconds;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L"00:00:00"},       {59, L"00:00:59"},        {60, L"00:01:00"},
      {3599, L"00:59:59"},    {3600, L"01:00:00"},      {3661, L"01:01:01"},
      {360000, L"100:00:00"}, {-5, L"00:00:00"},        {-7200, L"00:00:00"},
      {2147483647, L"596523:14:07"},
  };
  // The largest int is 596523 hours (2147482800 seconds) with 847 left over, which is 14 minutes
  // and 7 seconds.
  for (const Case& c : cases) EXPECT_EQ(c.text, FormatHms(c.seconds)) << c.seconds;
}

TEST(StringUtilTest, PatchSuffix) {
  // The flag is thread 1's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(1);
  EXPECT_FALSE(UseSecondPatchSuffix());
  EXPECT_STREQ(".patch", GetPatchSuffix());
  SetUseSecondPatchSuffix(true);
  EXPECT_TRUE(UseSecondPatchSuffix());
  EXPECT_STREQ(".zvdiff", GetPatchSuffix());
  SetUseSecondPatchSuffix(false);
  EXPECT_STREQ(".patch", GetPatchSuffix());
}

}  // namespace
