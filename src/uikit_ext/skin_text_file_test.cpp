#include "uikit_ext/skin_text_file.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/resource_zip.h"
#include "testing/support/ui_test_support.h"

namespace {

class SkinTextFileTest : public ::testing::Test {
 protected:
  // The UI's start-up is thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0_{0};

  void SetUp() override {
    // The skin folder on disk is the scratch folder's; the archive has the
    // same layout below "resources/".
    root_ = folder_.path() + "/resources/";
    ui::SetResourcePath(os::Utf8ToWide(root_ + "themes/default/"));
    ui_test::WriteFile(root_ + "themes/default/disk_only.json", "disk");
    ui_test::WriteFile(root_ + "themes/default/both.json", "disk copy");
    ui_test::WriteFile(root_ + "themes/default/empty.json", "");
  }
  void TearDown() override {
    ui::CloseResourceZip();
    ui::SetResourcePath(L"");
  }

  // An archive whose entries carry the scratch folder's absolute path, as
  // the entry names made from the resource path do.
  void OpenArchive() {
    const std::string prefix = ui::NormalizeEntryName(root_);
    ASSERT_EQ(ui::ResourceError::kOk,
              ui::OpenResourceZip(ui_test::MakeZip({
                  {prefix + "/themes/default/both.json", "archive copy"},
                  {prefix + "/themes/default/common_config.json", "{}"},
                  {prefix + "/themes/lang/en.ini", "ID = x"},
              })));
  }

  ui_test::ScratchFolder folder_;
  std::string root_;
};

TEST_F(SkinTextFileTest, ReadsFromTheArchiveElseFromDisk) {
  const struct {
    const char* path;
    bool archive;
    bool found;
    const char* bytes;
  } kCases[] = {
      {"both.json", true, true, "archive copy"},
      {"both.json", false, true, "disk copy"},
      {"common_config.json", true, true, "{}"},
      {"common_config.json", false, false, ""},
      {"disk_only.json", true, true, "disk"},         // the archive lacks it
      {"..\\lang\\en.ini", true, true, "ID = x"},     // ".." resolved in the archive
      {".\\sub\\..\\both.json", true, true, "archive copy"},
      {"\\\\both.json", false, false, ""},            // absolute: not in the skin folder
      {"empty.json", false, true, ""},
      {"missing.json", true, false, ""},
  };
  for (const auto& c : kCases) {
    if (c.archive) OpenArchive();
    std::string bytes = "junk";
    EXPECT_EQ(c.found, ReadSkinTextFile(c.path, &bytes)) << c.path << " archive " << c.archive;
    EXPECT_EQ(c.bytes, bytes) << c.path;
    ui::CloseResourceZip();
  }
}

TEST(SkinTextFilePathTest, PrefixesAndSeparators) {
  // These run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  ui::SetResourcePath(L"resources/themes/default/");
  EXPECT_EQ("resources/themes/default/a/b.json", SkinTextFilePath("a\\\\b.json"));
  EXPECT_EQ("resources/themes/default/../x.json", SkinTextFilePath("..\\x.json"));
  EXPECT_EQ("/etc/x.json", SkinTextFilePath("//etc//x.json"));
  ui::SetResourcePath(L"");
}

}  // namespace
