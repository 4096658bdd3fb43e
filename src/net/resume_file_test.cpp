/*
 * Checks how a download is cut into ranges and how the record of its open ranges, kept beside the
 * data file as ".cfg", is written, read back and judged. The tests lay out a data file and a
 * record in a scratch folder, call the reader, and look at its result and at which files survive.
 * A record that parses but does not fit costs both files, while one that does not parse costs
 * neither. In a record, `begin` is the next byte to fetch and `end` the last byte of the range, so
 * a finished range has begin = end + 1.
 */
#include "net/resume_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"

namespace {

constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";
constexpr int64_t kR = kDownloadRangeSize;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A data file of `size` bytes without writing them.
void MakeDataFile(const std::string& path, int64_t size) {
  // The file has to exist first, since resize_file changes an existing file and does not create
  // one. The grown part reads as zeros.
  WriteFileForTest(path, "");
  std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

}  // namespace

TEST(CutIntoRangesTest, ThirtyTwoMebibyteRanges) {
  EXPECT_EQ(CutIntoRanges(kR, true), (std::vector<DownloadRange>{{0, 0, kR - 1}}));
  // Ends are inclusive: one byte more than a full range opens a second range that begins and ends
  // at kR.
  EXPECT_EQ(CutIntoRanges(kR + 1, true), (std::vector<DownloadRange>{{0, 0, kR - 1}, {1, kR, kR}}));
  EXPECT_EQ(CutIntoRanges(2 * kR, true), (std::vector<DownloadRange>{{0, 0, kR - 1}, {1, kR, 2 * kR - 1}}));
  EXPECT_EQ(CutIntoRanges(10, true), (std::vector<DownloadRange>{{0, 0, 9}}));
  // Without cutting, the whole file is a single range, whatever its size.
  EXPECT_EQ(CutIntoRanges(3 * kR, false), (std::vector<DownloadRange>{{0, 0, 3 * kR - 1}}));
  EXPECT_TRUE(CutIntoRanges(0, true).empty());
  // Past 2 GiB the positions stay exact.
  const int64_t big = 5000000000;
  std::vector<DownloadRange> ranges = CutIntoRanges(big, true);
  // 149 full ranges cover 4,999,610,368 bytes, and the remaining 389,632 bytes make the 150th.
  EXPECT_EQ(ranges.size(), 150u);
  EXPECT_EQ(ranges.back().begin, 149 * kR);
  EXPECT_EQ(ranges.back().end, big - 1);
}

TEST(ResumeFileTest, WritesAndReadsTheOpenRanges) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("sub/dir/file.bin");
  MakeDataFile(path, kR + 100);
  // Range 0 has its first 1000 bytes; range 1 is finished, as its begin kR + 100 is one past its
  // end.
  ASSERT_TRUE(WriteResumeFile(path, kMd5, {{0, 1000, kR - 1}, {1, kR + 100, kR + 99}}));
  // The exact text is pinned, tabs and the spaces around the colons included, so a change of the
  // JSON writer's layout shows here.
  EXPECT_EQ(ReadFileForTest(path + ".cfg"),
            "{\n\t\"infoList\" : \n\t[\n\t\t{\n\t\t\t\"begin\" : 1000,\n\t\t\t\"end\" : 33554431,\n"
            "\t\t\t\"index\" : 0\n\t\t},\n\t\t{\n\t\t\t\"begin\" : 33554532,\n\t\t\t\"end\" : 33554531,\n"
            "\t\t\t\"index\" : 1\n\t\t}\n\t],\n\t\"md5\" : \"0123456789abcdef0123456789abcdef\"\n}");
  std::vector<DownloadRange> open;
  ASSERT_TRUE(ReadResumeFile(path, kMd5, kR + 100, &open));
  // The finished range 1 is left out of the result.
  EXPECT_EQ(open, (std::vector<DownloadRange>{{0, 1000, kR - 1}}));
  EXPECT_TRUE(CfgMd5Matches(path, kMd5));
  EXPECT_FALSE(CfgMd5Matches(path, "ffffffffffffffffffffffffffffffff"));
}

TEST(ResumeFileTest, MakesTheFolderOfTheRecord) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("new/folder/file.bin");
  ASSERT_TRUE(WriteResumeFile(path, kMd5, {{0, 0, 9}}));
  EXPECT_TRUE(Exists(path + ".cfg"));
}

// Every byte was written and recorded, the check did not come: the data
// file stays for its MD5 to decide. One too short for that is stale.
TEST(ResumeFileTest, EveryRangeFinishedKeepsBothForTheMd5ToDecide) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("file.bin");
  MakeDataFile(path, kR + 10);
  ASSERT_TRUE(WriteResumeFile(path, kMd5, {{0, kR, kR - 1}, {1, kR + 10, kR + 9}}));
  // A marker value, to show that a read which returns no open ranges leaves the caller's list
  // alone.
  std::vector<DownloadRange> open = {{7, 7, 7}};
  EXPECT_EQ(ReadResumeRecord(path, kMd5, kR + 10, &open), ResumeRecord::kComplete);
  EXPECT_FALSE(ReadResumeFile(path, kMd5, kR + 10, &open));
  EXPECT_EQ(open, (std::vector<DownloadRange>{{7, 7, 7}}));
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(Exists(path + ".cfg"));

  // Ten bytes short of what the finished ranges claim, so the record no longer fits and both files
  // go.
  std::filesystem::resize_file(path, kR);
  EXPECT_EQ(ReadResumeRecord(path, kMd5, kR + 10, &open), ResumeRecord::kNone);
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".cfg"));
}

TEST(ResumeFileTest, AnotherMd5DeletesBoth) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("file.bin");
  MakeDataFile(path, 10);
  ASSERT_TRUE(WriteResumeFile(path, "ffffffffffffffffffffffffffffffff", {{0, 0, 9}}));
  std::vector<DownloadRange> open;
  EXPECT_FALSE(ReadResumeFile(path, kMd5, 10, &open));
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".cfg"));
  // The record was deleted by the read above, and a missing record matches no MD5.
  EXPECT_FALSE(CfgMd5Matches(path, kMd5));
}

TEST(ResumeFileTest, AnUnparsableRecordDeletesNothing) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("file.bin");
  MakeDataFile(path, 10);
  // Nothing can be learned from this text, not even whose MD5 it holds, so the read fails without
  // touching the files.
  WriteFileForTest(path + ".cfg", "{ not json");
  std::vector<DownloadRange> open;
  EXPECT_FALSE(ReadResumeFile(path, kMd5, 10, &open));
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(Exists(path + ".cfg"));
  EXPECT_FALSE(CfgMd5Matches(path, kMd5));
  // A missing record neither.
  EXPECT_FALSE(ReadResumeFile(scratch.Path("other.bin"), kMd5, 10, &open));
}

TEST(ResumeFileTest, NoInfoListDeletesBoth) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("file.bin");
  MakeDataFile(path, 10);
  // Valid JSON with the right MD5, but infoList is a number instead of a list. Unlike unparsable
  // text, this counts as a stale record.
  WriteFileForTest(path + ".cfg", std::string("{\"md5\": \"") + kMd5 + "\", \"infoList\": 3}");
  std::vector<DownloadRange> open;
  EXPECT_FALSE(ReadResumeFile(path, kMd5, 10, &open));
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".cfg"));
}

// A record is only trusted when it fits the file it sits beside.
TEST(ResumeFileTest, ARecordThatDoesNotFitTheFileIsStale) {
  struct Case {
    const char* what;
    int64_t dataLength;  // -1: no data file
    int64_t fileSize;
    std::vector<DownloadRange> record;
  };
  // A begin of 600 claims bytes 0 to 599, more than a 500-byte data file holds. In the second case
  // range 1 is absent from the record and so counts as finished, which needs kR + 10 bytes where
  // the file has kR. The "another cut" case ends at 899 where cutting 1000 bytes gives 999.
  const std::vector<Case> cases = {
      {"claims bytes the data file lacks", 500, 1000, {{0, 600, 999}}},
      {"claims a finished range the data file lacks", kR, kR + 10, {{0, 100, kR - 1}}},
      {"data file missing but bytes claimed", -1, 1000, {{0, 600, 999}}},
      {"data file longer than the file", 2000, 1000, {{0, 0, 999}}},
      {"range end of another cut", 1000, 1000, {{0, 0, 899}}},
      {"index outside the file", 1000, 1000, {{1, 0, 999}}},
      {"begin before the range", kR + 10, kR + 10, {{1, 5, kR + 9}}},
      {"the same index twice", 1000, 1000, {{0, 0, 999}, {0, 0, 999}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    const std::string path = scratch.Path("file.bin");
    // With -1 no data file is made, so the check for its absence below holds from the start and
    // the record's deletion is what counts.
    if (c.dataLength >= 0) MakeDataFile(path, c.dataLength);
    ASSERT_TRUE(WriteResumeFile(path, kMd5, c.record));
    std::vector<DownloadRange> open;
    EXPECT_FALSE(ReadResumeFile(path, kMd5, c.fileSize, &open));
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".cfg"));
  }
}

TEST(ResumeFileTest, ARecordOfUntouchedRangesNeedsNoDataFile) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("file.bin");
  // The ranges begin where the cut puts them, so the record claims no written bytes and a missing
  // data file does not contradict it. The size gives two full ranges and one of 5 bytes.
  ASSERT_TRUE(WriteResumeFile(path, kMd5, CutIntoRanges(2 * kR + 5, true)));
  std::vector<DownloadRange> open;
  ASSERT_TRUE(ReadResumeFile(path, kMd5, 2 * kR + 5, &open));
  EXPECT_EQ(open.size(), 3u);
}

TEST(ResumeFileTest, NonIntegerMembersMakeTheRecordStale) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("file.bin");
  MakeDataFile(path, 10);
  // `begin` is the string "0", which is not converted to a number even though its text is one.
  WriteFileForTest(path + ".cfg",
                   std::string("{\"md5\": \"") + kMd5 + "\", \"infoList\": [{\"index\": 0, \"begin\": \"0\", \"end\": 9}]}");
  std::vector<DownloadRange> open;
  EXPECT_FALSE(ReadResumeFile(path, kMd5, 10, &open));
  EXPECT_FALSE(Exists(path + ".cfg"));
}
