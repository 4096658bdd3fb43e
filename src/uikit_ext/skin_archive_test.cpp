/*
 * Checks which archive ends up open when a program folder is given together with built-in bytes,
 * and that the real built-in archive equals the folders it is made from. The selection tests build
 * tiny archives that share one entry name but differ in its content, so reading that entry back
 * tells which was opened. The open archive is state shared by the whole process, so it is closed
 * after each test and between table cases. The last test opens its archive as a separate object
 * and leaves that shared state alone.
 */
#include "uikit_ext/skin_archive.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/resource_zip.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/ui_test_support.h"

namespace {

// The marker entry each test archive holds, so a read tells which is open.
std::string OpenArchiveMarker() {
  std::string bytes;
  // Any failed read, such as when no archive is open, gives an empty marker, which matches none of
  // the expected ones.
  if (ui::ReadResource("resources/which.txt", 64, &bytes) != ui::ResourceError::kOk) return "";
  return bytes;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class SkinArchiveTest : public ::testing::Test {
 protected:
  void TearDown() override { ui::CloseResourceZip(); }

  const std::vector<uint8_t> builtIn_ = ui_test::MakeZip({{"resources/which.txt", "built-in"}});
  const std::vector<uint8_t> newer_ = ui_test::MakeZip({{"resources/which.txt", "newer"}});
};

TEST_F(SkinArchiveTest, ChoosesTheArchive) {
  // Of the four cases, only the one with a valid archive and an "update" folder picks
  // "resources.zip"; the other three fall back to the built-in bytes.
  const struct {
    const char* name;
    bool resourcesZip;  // "resources.zip" present
    bool isZip;         // ... and a zip archive
    bool updateFolder;  // "update" present
    SkinArchiveSource source;
    const char* marker;
  } kCases[] = {
      {"no resources.zip", false, false, true, SkinArchiveSource::kBuiltIn, "built-in"},
      {"resources.zip and update", true, true, true, SkinArchiveSource::kResourcesZip, "newer"},
      {"no update folder to copy into", true, true, false, SkinArchiveSource::kBuiltIn, "built-in"},
      {"resources.zip is no zip", true, false, true, SkinArchiveSource::kBuiltIn, "built-in"},
  };
  for (const auto& c : kCases) {
    // Each case gets a new folder, so no file of an earlier case can affect the choice.
    ScratchFolder program;
    if (c.resourcesZip) {
      WriteFileForTest(program.Path("resources.zip"), c.isZip ? AsText(newer_) : "not a zip at all");
    }
    if (c.updateFolder) std::filesystem::create_directory(program.Path("update"));
    EXPECT_EQ(c.source, OpenSkinArchiveFrom(program.path(), builtIn_)) << c.name;
    EXPECT_EQ(c.marker, OpenArchiveMarker()) << c.name;
    // Without this, a case that opened nothing could still read the marker of the case before it.
    ui::CloseResourceZip();
  }
}

TEST_F(SkinArchiveTest, TheCopyIsOpenedAndReplacedAtEachOpen) {
  ScratchFolder program;
  std::filesystem::create_directory(program.Path("update"));
  // A stale copy that is no zip shows that the open overwrites an existing file rather than using
  // it.
  WriteFileForTest(program.Path("update/tmp_resources.zip"), "an old copy");
  WriteFileForTest(program.Path("resources.zip"), AsText(newer_));
  ASSERT_EQ(SkinArchiveSource::kResourcesZip, OpenSkinArchiveFrom(program.path(), builtIn_));
  EXPECT_EQ(AsText(newer_), ReadFileForTest(program.Path("update/tmp_resources.zip")));

  // "resources.zip" stays free: it can be replaced while the copy is open,
  // and the next open (a skin reload) takes the new one.
  const std::vector<uint8_t> newest = ui_test::MakeZip({{"resources/which.txt", "newest"}});
  // This overload throws if the file cannot be deleted, so a system that refuses to delete an open
  // file would fail the test here.
  std::filesystem::remove(program.Path("resources.zip"));
  WriteFileForTest(program.Path("resources.zip"), AsText(newest));
  // Still the old content, because the open archive is the copy and not the file just replaced.
  EXPECT_EQ("newer", OpenArchiveMarker());
  ASSERT_EQ(SkinArchiveSource::kResourcesZip, OpenSkinArchiveFrom(program.path(), builtIn_));
  EXPECT_EQ("newest", OpenArchiveMarker());
}

TEST_F(SkinArchiveTest, ABrokenBuiltInArchiveLeavesNoneOpen) {
  ScratchFolder program;
  // Opens a good archive first, so the checks below also show that a failed open does not leave
  // the former one in use.
  ASSERT_EQ(SkinArchiveSource::kBuiltIn, OpenSkinArchiveFrom(program.path(), builtIn_));
  // Starts like a zip, but four bytes are too few to hold even an empty archive.
  const std::vector<uint8_t> broken = {'P', 'K', 0, 0};
  EXPECT_EQ(SkinArchiveSource::kNone, OpenSkinArchiveFrom(program.path(), broken));
  EXPECT_FALSE(ui::IsResourceZipOpen());
}

// The archive made from the repository's "resources" folder at build time.
TEST_F(SkinArchiveTest, TheBuiltInArchiveHoldsTheResourcesFolder) {
  ui::ResourceError error = ui::ResourceError::kOk;
  const std::unique_ptr<ui::ResourceZip> zip = ui::ResourceZip::OpenMemory(BuiltInSkinArchive(), &error);
  ASSERT_NE(nullptr, zip) << ui::ResourceErrorText(error);
  const std::vector<std::string> names = zip->EntryNames();
  // `rfind` at position 0 is a starts-with test.
  for (const std::string& name : names) EXPECT_EQ(0u, name.rfind("resources/", 0)) << name;

  // Every file of the folder and every drawn image is in it, byte for
  // byte, and nothing else.
  size_t files = 0;
  for (const std::filesystem::path& root : {std::filesystem::path(LAUNCHER_SOURCE_DIR) / "resources",
                                           std::filesystem::path(LAUNCHER_SKIN_IMAGES_DIR)}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      // Files whose name starts with a dot are not expected in the archive; one packed by mistake
      // would upset the count below.
      if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
      ++files;
      // Names are relative to their own root, so both folders land under the same "resources/"
      // prefix, with "/" as separator on every platform.
      const std::string name = "resources/" + entry.path().lexically_relative(root).generic_string();
      std::string bytes;
      ASSERT_EQ(ui::ResourceError::kOk, zip->ReadEntry(name, 64 * 1024 * 1024, &bytes)) << name;
      EXPECT_EQ(ReadFileForTest(entry.path().string()), bytes) << name;
    }
  }
  size_t entryFiles = 0;
  // Folder entries end in "/" and add 0, file entries add 1.
  for (const std::string& name : names) entryFiles += name.back() != '/';
  // Every file was found above, so equal counts mean the archive has no further file entries.
  EXPECT_EQ(files, entryFiles);
  EXPECT_TRUE(zip->HasEntry("resources/lang/en.ini"));
  EXPECT_TRUE(zip->HasEntry("resources/themes/default/common_config_CHANNEL_VN.json"));
  EXPECT_TRUE(zip->HasEntry("resources/themes/default/public/bk_shadow.png"));
}

}  // namespace
