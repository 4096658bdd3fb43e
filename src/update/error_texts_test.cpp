/*
 * Checks the text helpers on fixed inputs, without an engine or state. The expected strings pin
 * the exact punctuation and wording, including the words the Windows error table gives. Changing
 * either the formatting or that table therefore shows up here.
 */
#include "update/error_texts.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/os/error_numbers.h"

namespace {

TEST(ErrorTextsTest, OneLineText) {
  struct Case {
    std::string text;
    std::string line;
  };
  // Double blanks inside a line stay because only blanks next to a break are merged; "\r\n\r\n" is
  // one run and gives one blank.
  const Case cases[] = {
      {"Request Failed:timeout", "Request Failed:timeout"},
      // jsoncpp's parse errors.
      {"* Line 1, Column 1\n  Syntax error: value, object or array expected.\n",
       "* Line 1, Column 1 Syntax error: value, object or array expected."},
      {"a\r\n\r\nb\tc", "a b c"},
      {"  two  blanks  stay  ", "two  blanks  stay"},
      {"\n\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLineText(c.text), c.line) << c.text;
}

TEST(ErrorTextsTest, ShownPathKeepsShortPathsAndTheEndOfLongOnes) {
  EXPECT_EQ(ShownPath("game/version_map.txt"), "game/version_map.txt");
  const std::string exact(kShownPathLimit, 'a');
  EXPECT_EQ(ShownPath(exact), exact);

  // The folder is 62 bytes, so the whole path is 153 and the cut falls at byte 60. The next "/" is
  // at 61, one byte on, so the result is 3 + 92 = 95 bytes.
  const std::string folder = "/home/player/Games/Varnholt Game/ZELT_Data/StreamingAssets/aa/";
  const std::string longPath = folder + folder + "bundles/world_map_high.bundle";
  const std::string shown = ShownPath(longPath);
  EXPECT_LE(shown.size(), kShownPathLimit);
  EXPECT_EQ(shown.rfind(".../", 0), 0u) << shown;
  EXPECT_NE(shown.find("bundles/world_map_high.bundle"), std::string::npos);

  // No folder boundary near: cut where the limit falls, between characters.
  std::string wide;
  while (wide.size() < 2 * kShownPathLimit) wide += "\xE5\x9C\xB0";  // 地
  // 192 bytes of three-byte characters: the cut falls at 192 - 93 = 99, a character boundary, and
  // no "/" moves it.
  const std::string cut = ShownPath(wide);
  EXPECT_LE(cut.size(), kShownPathLimit);
  EXPECT_EQ((cut.size() - 3) % 3, 0u) << "a character was cut";
  EXPECT_EQ(cut.substr(0, 3), "...");
}

TEST(ErrorTextsTest, ApplyFailureKindNamesWhatTheKindsLeaveOpen) {
  EXPECT_EQ(ApplyFailureKind(os::kErrorSharingViolation), "Occupied");
  EXPECT_EQ(ApplyFailureKind(10001), "BadPatch");
  // 19 and 1117 have no kind, so their words appear; 10001 has a kind but no words, so
  // ErrorNumberText below gives bare digits.
  EXPECT_EQ(ApplyFailureKind(19), "19: the disk is write-protected");
  EXPECT_EQ(ApplyFailureKind(1117), "1117: the disk reported an input/output error");
  EXPECT_EQ(ApplyFailureKind(4242), "4242");
  EXPECT_EQ(ErrorNumberText(10001), "10001");
  EXPECT_EQ(ErrorNumberText(5), "5: access denied");
}

TEST(ErrorTextsTest, WindowsErrorCauseNamesTheCause) {
  EXPECT_EQ(WindowsErrorCause(19), "the disk is write-protected (19)");
  EXPECT_EQ(WindowsErrorCause(5), "access denied (5)");
  EXPECT_EQ(WindowsErrorCause(112), "the disk is full (112)");
  EXPECT_EQ(WindowsErrorCause(4242), "error (4242)");
}

}  // namespace
