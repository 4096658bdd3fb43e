/*
 * Builds real folder layouts in scratch folders, hands them to TakePreDownloadedFile and compares
 * the answer and the files left on disk with what a table expects. Each table row gets a fresh
 * scratch folder, so no row sees another's files. The contents of "update" are read before the
 * call, which lets a row demand that nothing changed. Two further tests cover arguments that must
 * be refused and the marker of an unfinished pre-download.
 */
#include "update/predownloaded_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"

namespace {

// Only the MD5 varies, since that is what tells a partial download of this file from one of other
// content. The range begins at 3, which fits the three bytes "old" that the partial layouts write.
std::string SideRecord(const std::string& md5) {
  return "{\"md5\": \"" + md5 + "\", \"infoList\": [{\"index\": 0, \"begin\": 3, \"end\": 9}]}";
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// What "update" holds for the file before the take-over.
enum class Dst { kNone, kWhole, kPartialOfThis, kPartialOfOther };
// What "update" holds afterwards.
enum class After { kNone, kPreDownloaded, kPreDownloadedPartial, kUnchanged };

// One layout of the pre-download folder P and the folder "update" U, and
// what taking the file over must leave behind.
struct Case {
  const char* what;
  bool srcThere;
  bool srcComplete;  // no side file beside it
  bool srcRight;     // its bytes have the MD5 it is named by
  Dst dst;
  bool taken;
  // kNone demands that file and side file are both gone, while kUnchanged compares with what was
  // there before the call.
  After after;
  // A copy leaves the source and a move takes it away; false also fits the row that never had a
  // source.
  bool srcStays;
};

// The first row expects kUnchanged although "update" holds no file: without a source the function
// returns before it removes the stale side file. In the third row that side file is deleted first
// and the copy then fails its MD5 check, so nothing remains and kNone is right.
const Case kCases[] = {
    {"nothing pre-downloaded", false, true, true, Dst::kNone, false, After::kUnchanged, false},
    {"complete, nothing in update", true, true, true, Dst::kNone, true, After::kPreDownloaded, true},
    {"complete but wrong, nothing in update", true, true, false, Dst::kNone, false, After::kNone, true},
    {"incomplete, nothing in update: moved", true, false, true, Dst::kNone, false, After::kPreDownloadedPartial,
     false},
    {"complete over a partial of this file", true, true, true, Dst::kPartialOfThis, true, After::kPreDownloaded,
     true},
    {"complete but wrong over a partial of this file", true, true, false, Dst::kPartialOfThis, false,
     After::kUnchanged, true},
    {"incomplete over a partial of this file: that one resumes", true, false, true, Dst::kPartialOfThis, false,
     After::kUnchanged, true},
    {"a whole file in update is left to the manager", true, true, true, Dst::kWhole, false, After::kUnchanged,
     true},
    {"complete over a partial of other content", true, true, true, Dst::kPartialOfOther, true,
     After::kPreDownloaded, true},
    {"incomplete over a partial of other content: moved", true, false, true, Dst::kPartialOfOther, false,
     After::kPreDownloadedPartial, false},
};

TEST(TakePreDownloadedFileTest, FollowsTheLayoutOfBothFolders) {
  const std::string content = "the pre-downloaded bytes";
  const std::string md5 = Md5Of(content);
  const std::string other = Md5Of("other");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    const std::string p = scratch.Path("update/predownload/1_0_2");
    const std::string u = scratch.Path("update");
    const std::string src = p + "/" + md5;
    const std::string dst = u + "/data/level/a.pak";
    // Damaged bytes still lie under the MD5 of the good content, so the mismatch shows only when
    // the copy is hashed.
    const std::string srcBytes = c.srcRight ? content : "damaged bytes";
    std::filesystem::create_directories(p);
    if (c.srcThere) WriteFileForTest(src, srcBytes);
    if (c.srcThere && !c.srcComplete) WriteFileForTest(src + ".cfg", SideRecord(md5));
    switch (c.dst) {
      case Dst::kNone:
        // A stale side file alone is removed.
        WriteFileForTest(dst + ".cfg", SideRecord(other));
        break;
      case Dst::kWhole:
        WriteFileForTest(dst, "old");
        break;
      case Dst::kPartialOfThis:
        WriteFileForTest(dst, "old");
        WriteFileForTest(dst + ".cfg", SideRecord(md5));
        break;
      case Dst::kPartialOfOther:
        WriteFileForTest(dst, "old");
        WriteFileForTest(dst + ".cfg", SideRecord(other));
        break;
    }
    // A dash stands for a missing file; no layout writes that text, so absent and present cannot
    // be confused.
    const std::string dstBefore = Exists(dst) ? ReadFileForTest(dst) : "-";
    const std::string dstSideBefore = Exists(dst + ".cfg") ? ReadFileForTest(dst + ".cfg") : "-";

    EXPECT_EQ(TakePreDownloadedFile(p, u, "data/level/a.pak", md5), c.taken);

    switch (c.after) {
      case After::kNone:
        EXPECT_FALSE(Exists(dst));
        EXPECT_FALSE(Exists(dst + ".cfg"));
        break;
      case After::kPreDownloaded:
        EXPECT_EQ(ReadFileForTest(dst), content);
        EXPECT_FALSE(Exists(dst + ".cfg"));
        break;
      case After::kPreDownloadedPartial:
        // Compared with the source bytes, because an incomplete file is moved without an MD5
        // check.
        EXPECT_EQ(ReadFileForTest(dst), srcBytes);
        EXPECT_EQ(ReadFileForTest(dst + ".cfg"), SideRecord(md5));
        break;
      case After::kUnchanged:
        EXPECT_EQ(Exists(dst) ? ReadFileForTest(dst) : "-", dstBefore);
        EXPECT_EQ(Exists(dst + ".cfg") ? ReadFileForTest(dst + ".cfg") : "-", dstSideBefore);
        break;
    }
    EXPECT_EQ(Exists(src), c.srcStays);
    // Must hold too in the rows where the MD5 check rejects the copy before it is committed.
    EXPECT_FALSE(Exists(dst + ".tmp~"));
  }
}

// Names and digests come from version maps: a name that would leave
// "update", or a digest that is no MD5 text, touches nothing.
TEST(TakePreDownloadedFileTest, RefusesNamesAndDigestsThatLeaveTheirFolders) {
  ScratchFolder scratch;
  const std::string content = "bytes";
  const std::string md5 = Md5Of(content);
  const std::string p = scratch.Path("update/predownload/1_0_2");
  const std::string u = scratch.Path("update");
  // A good source is present, so the rows with a bad name cannot fail merely for want of a file.
  WriteFileForTest(p + "/" + md5, content);
  // The digest "../../secret" joined to the pre-download folder leads to this file: two steps up
  // from update/predownload/1_0_2 is "update". The file exists, so only the check of the digest
  // text can refuse it.
  WriteFileForTest(scratch.Path("update/secret"), content);
  struct Refused {
    std::string name;
    std::string md5;
  };
  // "a/../../b" enters one folder and climbs two, ending beside "update". The last digest has the
  // right length but upper-case letters, and is refused as well.
  const Refused cases[] = {
      {"../outside.txt", md5}, {"/etc/x", md5}, {"a/../../b", md5}, {"", md5},
      {"a.pak", "../../secret"}, {"a.pak", ""}, {"a.pak", "ABCDEF0123456789ABCDEF0123456789"},
  };
  for (const Refused& c : cases) {
    EXPECT_FALSE(TakePreDownloadedFile(p, u, c.name, c.md5)) << c.name << " " << c.md5;
  }
  EXPECT_FALSE(Exists(scratch.Path("outside.txt")));
  EXPECT_FALSE(Exists(u + "/a.pak"));
  EXPECT_TRUE(Exists(p + "/" + md5));
}

TEST(HoldsUnfinishedPreDownloadTest, LooksForTheTemporaryMap) {
  ScratchFolder scratch;
  const std::string p = scratch.Path("1_0_2");
  std::filesystem::create_directories(p);
  EXPECT_FALSE(HoldsUnfinishedPreDownload(p));
  // The map without the "tmp_" prefix does not count as a sign of an unfinished pre-download.
  WriteFileForTest(p + "/predownload_version_map.txt", "{}");
  EXPECT_FALSE(HoldsUnfinishedPreDownload(p));
  WriteFileForTest(p + "/tmp_predownload_version_map.txt", "{}");
  EXPECT_TRUE(HoldsUnfinishedPreDownload(p));
}

}  // namespace
