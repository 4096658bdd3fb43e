/*
 * Table-driven checks of parsing, ranking, the display form and the folder-name test. The same
 * text can meet different rules: " 1_2_3" parses but names no folder, and "7_b_c" is displayed in
 * dotted form although it does not parse.
 */
#include "core/version_triple.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(VersionTripleTest, ParseTable) {
  // The expected numbers stand in rank order, so the text's third number comes before its second.
  const struct {
    const char* text;
    bool ok;
    int most, middle, least;
  } kCases[] = {
      {"10077_5_3", true, 10077, 3, 5},
      {"1_2_3_", true, 1, 3, 2},  // a trailing separator adds no piece
      {" 12_+4_-7", true, 12, -7, 4},
      {"12abc_4x_7.9", true, 12, 7, 4},  // each number ends at its first non-digit
      {"2147483647_0_-2147483648", true, 2147483647, -2147483647 - 1, 0},
      {"1_2", false, 0, 0, 0},
      {"1_2_3_4", false, 0, 0, 0},
      {"1__3", false, 0, 0, 0},
      {"1_a_2", false, 0, 0, 0},
      {"1_-_2", false, 0, 0, 0},
      {"2147483648_0_0", false, 0, 0, 0},
      {"1_0_99999999999999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"abc", false, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    // Starting at 9 shows that a refused text really sets the outputs to 0.
    int most = 9, middle = 9, least = 9;
    EXPECT_EQ(c.ok, ParseVersionTriple(c.text, &most, &middle, &least)) << c.text;
    EXPECT_EQ(c.most, most) << c.text;
    EXPECT_EQ(c.middle, middle) << c.text;
    EXPECT_EQ(c.least, least) << c.text;
  }
}

// The third number outranks the second.
TEST(VersionTripleTest, RankOrder) {
  const struct {
    const char* lower;
    const char* higher;
  } kCases[] = {
      {"10077_5_3", "10078_0_0"},
      {"10077_5_3", "10077_6_3"},
      {"10077_9_2", "10077_5_3"},
      {"10077_5_3", "10077_1_4"},
  };
  // "10077_9_2" becomes (10077, 2, 9) and "10077_5_3" becomes (10077, 3, 5), so the middle value
  // decides before the 9 is looked at.
  for (const auto& c : kCases) {
    VersionTriple lower, higher;
    ASSERT_TRUE(ParseVersionTriple(c.lower, &lower));
    ASSERT_TRUE(ParseVersionTriple(c.higher, &higher));
    EXPECT_LT(lower, higher) << c.lower << " < " << c.higher;
  }
  VersionTriple a, b;
  EXPECT_FALSE(ParseVersionTriple("1_x_2", &a));
  EXPECT_EQ(VersionTriple(), a);
  ASSERT_TRUE(ParseVersionTriple(" 1_2_3", &a));
  ASSERT_TRUE(ParseVersionTriple("1_2_3", &b));
  // Only the numbers are compared, so the leading blank makes no difference.
  EXPECT_EQ(a, b);
}

// 1000000 is not above a million, so nothing is cut there; 1000000 / 10000 gives "100." and the
// rest is 0. A first number beyond 32 bits returns the text unchanged.
TEST(VersionTripleTest, DisplayVersionTable) {
  const struct {
    const char* version;
    const char* shown;
  } kCases[] = {
      {"10077_5_3", "1.0.77.3.5"},
      {"1234567_2_9", "1.23.45.67.9.2"},
      {"9999_1_0", "0.99.99.0.1"},
      {"10000_1_1", "0.100.0.1.1"},  // 10,000 is not more than 10,000
      {"1000000_0_0", "100.0.0.0.0"},
      {"7_b_c", "0.0.7.c.b"},  // only the first part must be a number
      {"abc", "abc"},
      {"x1_2_3", "x1_2_3"},
      {"1_2", "1_2"},
      {"99999999999_1_2", "99999999999_1_2"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.shown, FormatDisplayVersion(c.version)) << c.version;
}

TEST(VersionTripleTest, OnlyThreeDecimalNumbersNameAFolder) {
  struct Case {
    const char* version;
    bool accepted;
  };
  // Rows cover a wrong piece count, empty pieces, characters other than '0' to '9', including
  // bytes outside ASCII, and a number too large for 32 bits. "2147483647_1_1" sits exactly on the
  // limit.
  const std::vector<Case> cases = {
      {"10077_6_3", true},   {"0_0_0", true},        {"2147483647_1_1", true}, {"", false},
      {"10077_6", false},    {"10077_6_3_1", false}, {"10077__3", false},      {"_6_3", false},
      {"10077_6_", false},   {"10077_6_3x", false},  {"1_2_3/../../x", false}, {"1_2_3/..", false},
      {" 1_2_3", false},     {"+1_2_3", false},      {"-1_2_3", false},        {"99999999999_1_1", false},
      {"1_2_3\n", false},    {"\xd9\xa1_2_3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsVersionFolderText(c.version), c.accepted) << c.version;
}

}  // namespace
