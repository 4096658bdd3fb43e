/*
 * Checks the statistics file through real files in a scratch folder: a full round trip, members of
 * the wrong type, and a file that is absent or cut short.
 */
#include "core/download_log.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"

namespace {

TEST(DownloadLogTest, SavedLogReadsBackWithSixtyFourBitCounts) {
  ScratchFolder scratch;
  DownloadLog saved;
  saved.firstInstall = false;
  // The largest 64-bit unsigned value; the speed below it is also past the 32-bit limit of
  // 4294967295, so narrowing either one would show.
  saved.downloadSize = 18446744073709551615ull;
  saved.downloadSpeed = 5000000000ull;
  saved.downloadTime = 7;
  saved.downloadVersion = "10077_5_3";
  ASSERT_TRUE(SaveDownloadLog(scratch.path(), saved));
  const std::string text = ReadFileForTest(scratch.Path("Log.json"));
  // Position 0 means the file begins with this text, which pins the tab indent and the sorted
  // order together.
  EXPECT_EQ(text.find("{\n\t\"downloadSize\" : 18446744073709551615,"), 0u) << text;

  DownloadLog read;
  ASSERT_TRUE(LoadDownloadLog(scratch.path(), &read));
  EXPECT_FALSE(read.firstInstall);
  EXPECT_EQ(read.downloadSize, saved.downloadSize);
  EXPECT_EQ(read.downloadSpeed, saved.downloadSpeed);
  EXPECT_EQ(read.downloadTime, 7u);
  EXPECT_EQ(read.downloadVersion, "10077_5_3");
}

TEST(DownloadLogTest, WrongTypedMembersAreSkipped) {
  ScratchFolder scratch;
  // Only 12.0 is accepted, as 12; the others are a number for a boolean, a negative, a fraction
  // and a number for a string.
  WriteFileForTest(scratch.Path("Log.json"),
                   "{\"firstInstall\": 0, \"downloadSize\": -1, \"downloadSpeed\": 12.0,"
                   " \"downloadTime\": 1.5, \"downloadVersion\": 3}");
  DownloadLog log;
  // Nonzero starting values tell a skipped member from one reset to 0.
  log.downloadSize = 9;
  log.downloadTime = 4;
  ASSERT_TRUE(LoadDownloadLog(scratch.path(), &log));
  EXPECT_TRUE(log.firstInstall);
  EXPECT_EQ(log.downloadSize, 9u);
  EXPECT_EQ(log.downloadSpeed, 12u);
  EXPECT_EQ(log.downloadTime, 4u);
  EXPECT_EQ(log.downloadVersion, "");
}

TEST(DownloadLogTest, MissingOrBrokenFileFails) {
  ScratchFolder scratch;
  DownloadLog log;
  log.downloadTime = 3;
  EXPECT_FALSE(LoadDownloadLog(scratch.path(), &log));
  // The closing brace is missing, so the 1 must not replace the 3 set above.
  WriteFileForTest(scratch.Path("Log.json"), "{\"downloadTime\": 1");
  EXPECT_FALSE(LoadDownloadLog(scratch.path(), &log));
  EXPECT_EQ(log.downloadTime, 3u);
}

}  // namespace
