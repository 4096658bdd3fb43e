/*
 * Checks the header parser, the write decision and the MD5 text rule by calling them with literal
 * values, with no server or file involved. The decision cases ask about a 1000-byte file, apart
 * from one of 40000000 bytes, and vary status, start, total and length around an accepted answer.
 * The calls of that test share `why`, so its text belongs to the latest refusal.
 */
#include "net/range_answer.h"

#include <gtest/gtest.h>

TEST(ParseContentRangeTest, ReadsTheThreeNumbers) {
  int64_t first = 0, last = 0, total = 0;
  ASSERT_TRUE(ParseContentRange("bytes 100-199/1000", &first, &last, &total));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 199);
  EXPECT_EQ(total, 1000);
  ASSERT_TRUE(ParseContentRange("bytes 33554432-41943039/*", &first, &last, &total));
  EXPECT_EQ(first, 33554432);
  // The "*" has to replace the 1000 left in `total` by the parse before.
  EXPECT_EQ(total, -1);
  // The refused values break at different steps: no digits for FIRST, LAST below FIRST, another
  // unit, text after the total, nothing at all.
  EXPECT_FALSE(ParseContentRange("bytes */1000", &first, &last, &total));
  EXPECT_FALSE(ParseContentRange("bytes 10-5/100", &first, &last, &total));
  EXPECT_FALSE(ParseContentRange("items 0-5/100", &first, &last, &total));
  EXPECT_FALSE(ParseContentRange("bytes 0-5/100 junk", &first, &last, &total));
  EXPECT_FALSE(ParseContentRange("", &first, &last, &total));
}

TEST(CheckRangeAnswerTest, OnlyTheAskedBytesAreWritten) {
  std::string why;
  // A 206 that starts at the next byte.
  EXPECT_TRUE(CheckRangeAnswer(206, "bytes 100-999/1000", 900, 100, 999, 1000, &why));
  EXPECT_TRUE(CheckRangeAnswer(206, "bytes 100-999/*", 900, 100, 999, 1000, &why));
  // More than asked is cut at the range end later; less ends short.
  EXPECT_TRUE(CheckRangeAnswer(206, "bytes 100-499/1000", 400, 100, 999, 1000, &why));
  // Elsewhere, another file size, or no Content-Range: refused.
  EXPECT_FALSE(CheckRangeAnswer(206, "bytes 101-999/1000", 899, 100, 999, 1000, &why));
  EXPECT_FALSE(CheckRangeAnswer(206, "bytes 100-999/2000", 900, 100, 999, 1000, &why));
  EXPECT_FALSE(CheckRangeAnswer(206, nullptr, 900, 100, 999, 1000, &why));
  // A 200 is the whole file: right only for a request of the whole file.
  EXPECT_TRUE(CheckRangeAnswer(200, nullptr, 1000, 0, 999, 1000, &why));
  EXPECT_TRUE(CheckRangeAnswer(200, nullptr, -1, 0, 999, 1000, &why));
  EXPECT_FALSE(CheckRangeAnswer(200, nullptr, 1000, 100, 999, 1000, &why));
  // Starts at 0 but ends at 33554431 instead of 39999999, so it is a first range, not the whole
  // file.
  EXPECT_FALSE(CheckRangeAnswer(200, nullptr, 40000000, 0, 33554431, 40000000, &why));
  EXPECT_FALSE(CheckRangeAnswer(200, nullptr, 24, 0, 999, 1000, &why));
  // Error pages never.
  EXPECT_FALSE(CheckRangeAnswer(404, nullptr, 20, 0, 999, 1000, &why));
  // Has to follow the 404 call directly: the next refusal overwrites `why`.
  EXPECT_EQ(why, "answer not written: status 404");
  EXPECT_FALSE(CheckRangeAnswer(500, nullptr, 20, 0, 999, 1000, &why));
  EXPECT_FALSE(CheckRangeAnswer(416, "bytes */1000", 0, 0, 999, 1000, &why));
}

TEST(IsMd5TextTest, ThirtyTwoLowercaseHexDigits) {
  EXPECT_TRUE(IsMd5Text("d41d8cd98f00b204e9800998ecf8427e"));
  // Refused in turn: uppercase digits, 31 characters, a letter past f.
  EXPECT_FALSE(IsMd5Text("D41D8CD98F00B204E9800998ECF8427E"));
  EXPECT_FALSE(IsMd5Text("d41d8cd98f00b204e9800998ecf8427"));
  EXPECT_FALSE(IsMd5Text("d41d8cd98f00b204e9800998ecf8427g"));
  EXPECT_FALSE(IsMd5Text(""));
}
