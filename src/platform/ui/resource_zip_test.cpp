/*
 * These tests open archives from scratch files and from memory, then read entries through a
 * ResourceZip object or through the process-wide archive. The process-wide functions share one
 * archive across the whole test program, so the fixture closes it after each test. Error cases are
 * checked by exact code, because callers decide by that code whether to fall back. Size caps are
 * probed on both sides of the limit.
 */
#include "platform/ui/resource_zip.h"

#include <gtest/gtest.h>

#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::MakeZip;
using ui_test::ScratchFolder;
using ui_test::WriteFile;

class ResourceZipTest : public ::testing::Test {
 protected:
  // NotAZipIsAnErrorTheCallerCanFallBackFrom ends with its archive still open. Without this close,
  // the next test would start with that archive and read from it before the disk.
  void TearDown() override { CloseResourceZip(); }
  ScratchFolder dir_;
};

// In "a/../../etc/passwd" the first ".." removes "a" and the second finds nothing left, so the
// whole result is "" and not "etc/passwd".
TEST(NormalizeEntryNameTest, Table) {
  struct Case {
    const char* path;
    const char* entry;
  } cases[] = {
      {"resources\\themes\\default\\global.xml", "resources/themes/default/global.xml"},
      {"resources/themes/default/main/../public/bk_shadow.png", "resources/themes/default/public/bk_shadow.png"},
      {"resources//themes/./default/", "resources/themes/default"},
      {"./resources/lang/en.ini", "resources/lang/en.ini"},
      {"/resources/x", "resources/x"},
      {"a/../../etc/passwd", ""},
      {"..", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeEntryName(c.path), c.entry) << c.path;
}

TEST_F(ResourceZipTest, OpensFileAndReadsEntries) {
  std::string path = dir_.path() + "/resources.zip";
  WriteFile(path, MakeZip({{"resources/a.txt", "alpha"}, {"resources/empty", ""}}));
  // Starts as a failure so that the kOk check below proves OpenFile wrote the value.
  ResourceError error = ResourceError::kReadFailed;
  std::unique_ptr<ResourceZip> zip = ResourceZip::OpenFile(path, &error);
  ASSERT_TRUE(zip);
  EXPECT_EQ(error, ResourceError::kOk);
  EXPECT_TRUE(zip->HasEntry("resources/a.txt"));
  EXPECT_FALSE(zip->HasEntry("resources/A.txt"));
  std::string bytes;
  EXPECT_EQ(zip->ReadEntry("resources/a.txt", 100, &bytes), ResourceError::kOk);
  EXPECT_EQ(bytes, "alpha");
  // An empty entry is a good read with kOk, unlike an empty file on disk, which gives kEmpty. The
  // buffer still holds "alpha" here, so the "" check also shows that old content is replaced.
  EXPECT_EQ(zip->ReadEntry("resources/empty", 100, &bytes), ResourceError::kOk);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(zip->ReadEntry("resources/missing", 100, &bytes), ResourceError::kNotFound);
  EXPECT_EQ(zip->EntryNames().size(), 2u);
}

TEST_F(ResourceZipTest, EntryLargerThanCapIsRefused) {
  std::vector<uint8_t> bytes = MakeZip({{"big", std::string(1000, 'x')}});
  ResourceError error;
  std::unique_ptr<ResourceZip> zip = ResourceZip::OpenMemory(bytes, &error);
  ASSERT_TRUE(zip);
  // The old content shows that a refused read clears the buffer. The cap is inclusive: 1000 bytes
  // fail with a cap of 999 and pass with 1000.
  std::string out = "stale";
  EXPECT_EQ(zip->ReadEntry("big", 999, &out), ResourceError::kTooLarge);
  EXPECT_EQ(out, "");
  EXPECT_EQ(zip->ReadEntry("big", 1000, &out), ResourceError::kOk);
  EXPECT_EQ(out.size(), 1000u);
}

TEST_F(ResourceZipTest, DamagedEntryReadsAsFailure) {
  // The entry name must stay four characters long, because the offset below counts it: 30 + 4 + 3
  // = 37, the fourth byte of the data.
  std::vector<uint8_t> bytes = MakeZip({{"text", std::string(5000, 'q')}});
  // The deflated data starts after the 30-byte local header and the name;
  // flipping a byte there breaks the data or its checksum.
  bytes[30 + 4 + 3] ^= 0xFF;
  ResourceError error;
  std::unique_ptr<ResourceZip> zip = ResourceZip::OpenMemory(bytes, &error);
  ASSERT_TRUE(zip);
  std::string out;
  // The cap is above the 5000 stated bytes, so the size check passes and the damage itself must
  // cause the error.
  EXPECT_EQ(zip->ReadEntry("text", 10000, &out), ResourceError::kReadFailed);
  EXPECT_TRUE(out.empty());
}

TEST_F(ResourceZipTest, NotAZipIsAnErrorTheCallerCanFallBackFrom) {
  std::string path = dir_.path() + "/resources.zip";
  WriteFile(path, std::string("this is not an archive at all, just some text"));
  EXPECT_EQ(OpenResourceZip(path), ResourceError::kNotZip);
  EXPECT_FALSE(IsResourceZipOpen());
  EXPECT_EQ(OpenResourceZip(dir_.path() + "/missing.zip"), ResourceError::kOpenFailed);
  std::vector<uint8_t> junk(200, 7);
  EXPECT_EQ(OpenResourceZip(junk), ResourceError::kNotZip);

  std::vector<uint8_t> builtIn = MakeZip({{"resources/lang/en.ini", "[x]"}});
  ASSERT_EQ(OpenResourceZip(builtIn), ResourceError::kOk);
  builtIn.clear();  // the archive keeps its own copy
  std::string out;
  // The path uses backslashes while the entry has slashes, so this passes only if the name is
  // normalized before the lookup.
  EXPECT_EQ(ReadResource("resources\\lang\\en.ini", 100, &out), ResourceError::kOk);
  EXPECT_EQ(out, "[x]");
  // A failed open keeps the archive that is open.
  EXPECT_EQ(OpenResourceZip(junk), ResourceError::kNotZip);
  EXPECT_TRUE(ResourceZipHasEntry("resources/lang/./en.ini"));
}

TEST_F(ResourceZipTest, ReadResourceFallsBackToDisk) {
  std::string onDisk = dir_.path() + "/resources/only_on_disk.txt";
  WriteFile(onDisk, std::string("disk"));
  std::string out;
  // No archive: the disk.
  EXPECT_EQ(ReadResource(onDisk, 100, &out), ResourceError::kOk);
  EXPECT_EQ(out, "disk");
  // An archive without the entry: still the disk.
  ASSERT_EQ(OpenResourceZip(MakeZip({{"other", "x"}})), ResourceError::kOk);
  // An open archive that lacks the entry must not end the search with kNotFound.
  EXPECT_EQ(ReadResource(onDisk, 100, &out), ResourceError::kOk);
  EXPECT_EQ(out, "disk");
  CloseResourceZip();
  EXPECT_FALSE(IsResourceZipOpen());
}

TEST_F(ResourceZipTest, DiskFilesMustHoldOneToCapBytes) {
  std::string empty = dir_.path() + "/empty.xml";
  std::string big = dir_.path() + "/big.xml";
  WriteFile(empty, std::string());
  WriteFile(big, std::string(101, 'b'));
  std::string out;
  // With a cap of 100, 0 bytes and 101 bytes are both refused. The same 101 bytes pass once the
  // cap is 101.
  EXPECT_EQ(ReadFileFromDisk(empty, 100, &out), ResourceError::kEmpty);
  EXPECT_EQ(ReadFileFromDisk(big, 100, &out), ResourceError::kTooLarge);
  EXPECT_EQ(ReadFileFromDisk(big, 101, &out), ResourceError::kOk);
  EXPECT_EQ(ReadFileFromDisk(dir_.path() + "/none", 100, &out), ResourceError::kOpenFailed);
  EXPECT_STREQ(ResourceErrorText(ResourceError::kEmpty), "File is empty");
  EXPECT_STREQ(ResourceErrorText(ResourceError::kTooLarge), "File too large");
}

}  // namespace
}  // namespace ui
