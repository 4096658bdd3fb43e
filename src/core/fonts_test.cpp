/*
 * Runs the font installation, the take-over of staged fonts and the removal against real files and
 * a real registry store, all inside a scratch folder. The fixture points the environment at that
 * folder first, so the code under test resolves its own paths there, and Finder() stands in for
 * the program's resources. Tests then compare file bytes, registry values and folder listings.
 * Where a test must show that nothing was written, it compares inode numbers or the count of
 * resource lookups in finds_.
 */
#include "core/fonts.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/os/wide_text.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/file_util.h"
#include "util/json_util.h"

namespace {

namespace fs = std::filesystem;

// A temporary home: the registry's store, the font folder and the program
// folder all live in the scratch folder. Resources are made-up bytes, a
// different text for each id, so a file shows which resource it came from.
class FontsTest : public ::testing::Test {
 protected:
  // The environment is redirected in the initialiser list, before the body or any test can ask for
  // the font folder or open the registry.
  FontsTest()
      : config_("XDG_CONFIG_HOME", scratch_.Path("config").c_str()),
        data_("XDG_DATA_HOME", scratch_.Path("data").c_str()),
        home_("HOME", scratch_.Path("home").c_str()) {
    for (int id : FontResourceIds) resources_[id] = "font bytes of resource " + std::to_string(id);
    // Makes the program folder too, as the parent of the update folder.
    fs::create_directories(Program("update"));
  }

  // Asks FontFolder() on each call rather than building the path here, so tests look where the
  // code under test writes.
  std::string Fonts(const std::string& name = "") const {
    return name.empty() ? FontFolder() : FontFolder() + "/" + name;
  }
  std::string Program(const std::string& relative) const { return scratch_.Path("program/" + relative); }
  std::string StoreFile() const { return scratch_.Path("config/varnholt-launcher/registry"); }

  // The spans point into the strings of resources_, so an entry must not be changed while an
  // installation runs. An id missing from the map gives an empty span, which InstallFontFiles
  // takes as a failed row.
  FontResourceFinder Finder() {
    return [this](int id) -> std::span<const uint8_t> {
      ++finds_;
      auto it = resources_.find(id);
      if (it == resources_.end()) return {};
      return {reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size()};
    };
  }

  // Gives nullopt both when the key cannot be opened and when the value is absent, so a test for a
  // missing value also holds before anything was registered.
  std::optional<std::string> FontsValue(const wchar_t* name) const {
    std::optional<os::RegistryKey> key = os::RegistryKey::Open(kFontsKey, os::RegistryAccess::kRead);
    std::string text;
    if (key && key->ReadText(os::WideToUtf8(name), &text)) return text;
    return std::nullopt;
  }

  // Sorted, because directory order is unspecified. With the error code passed in, a folder that
  // does not exist gives an empty list instead of an exception.
  std::vector<std::string> FolderEntries(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before the three variables: members are initialised in declaration order,
  // and their values are built from scratch_.Path().
  ScratchFolder scratch_;
  ScopedEnvironmentVariable config_, data_, home_;
  std::map<int, std::string> resources_;
  int finds_ = 0;
};

TEST_F(FontsTest, TheFontFolderIsTheUsersOne) { EXPECT_EQ(FontFolder(), scratch_.Path("data") + "/fonts"); }

TEST_F(FontsTest, InstallsEveryFontFromItsOwnResourceAndRegistersIt) {
  EXPECT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  for (int i = 0; i < kFontCount; ++i) {
    EXPECT_EQ(ReadFileForTest(Fonts(FontFileNames[i])), resources_[FontResourceIds[i]]) << FontFileNames[i];
    EXPECT_EQ(FontsValue(FontRegistryNames[i]), std::optional<std::string>(FontFileNames[i]));
  }
  // The regular Source Han Sans face is resource 143, not 142.
  EXPECT_EQ(ReadFileForTest(Fonts("SourceHanSansCNRegular.ttf")), "font bytes of resource 143");
}

// The first installation fills folder and store; the second must find everything in place and
// leave both untouched.
TEST_F(FontsTest, AllPresentAndRegisteredNothingIsWritten) {
  ASSERT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  struct stat store, font;
  ASSERT_EQ(::stat(StoreFile().c_str(), &store), 0);
  ASSERT_EQ(::stat(Fonts("LomaN.ttf").c_str(), &font), 0);
  // Drops the five lookups of the first installation, so the count below belongs to the second
  // alone.
  finds_ = 0;

  EXPECT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  EXPECT_EQ(finds_, 0);
  struct stat storeAfter, fontAfter;
  ASSERT_EQ(::stat(StoreFile().c_str(), &storeAfter), 0);
  ASSERT_EQ(::stat(Fonts("LomaN.ttf").c_str(), &fontAfter), 0);
  EXPECT_EQ(storeAfter.st_ino, store.st_ino);  // the store is replaced whole on a write
  EXPECT_EQ(storeAfter.st_mtim.tv_nsec, store.st_mtim.tv_nsec);
  // WriteFontFile renames a new file over the old one while the old still exists, so a rewritten
  // font would have another inode.
  EXPECT_EQ(fontAfter.st_ino, font.st_ino);
}

TEST_F(FontsTest, OneMissingFontIsWrittenFromItsOwnResource) {
  ASSERT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  struct stat other;
  ASSERT_EQ(::stat(Fonts("SourceHanSansCNBold.ttf").c_str(), &other), 0);
  fs::remove(Fonts("SourceHanSansCNRegular.ttf"));
  finds_ = 0;

  EXPECT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  // Resources are looked up only for rows whose file is missing, here one of five.
  EXPECT_EQ(finds_, 1);
  EXPECT_EQ(ReadFileForTest(Fonts("SourceHanSansCNRegular.ttf")), "font bytes of resource 143");
  EXPECT_EQ(FontsValue(L"思源黑体 CN Regular (TrueType)"), std::optional<std::string>("SourceHanSansCNRegular.ttf"));
  struct stat otherAfter;
  ASSERT_EQ(::stat(Fonts("SourceHanSansCNBold.ttf").c_str(), &otherAfter), 0);
  EXPECT_EQ(otherAfter.st_ino, other.st_ino);
}

TEST_F(FontsTest, AMissingResourceStopsAtItsRow) {
  resources_.erase(143);  // row 2
  EXPECT_EQ(InstallFontFiles(Fonts(), Finder()), 0);
  EXPECT_TRUE(fs::exists(Fonts("LomaN.ttf")));
  EXPECT_TRUE(fs::exists(Fonts("LomaB.ttf")));
  EXPECT_FALSE(fs::exists(Fonts("SourceHanSansCNRegular.ttf")));
  // Resource 142 is available, but its row 3 comes after the failing row 2 and is never reached.
  EXPECT_FALSE(fs::exists(Fonts("SourceHanSansCNBold.ttf")));
  EXPECT_TRUE(FontsValue(L"Loma Bold (TrueType)"));
  EXPECT_FALSE(FontsValue(L"思源黑体 CN Regular (TrueType)"));
}

TEST_F(FontsTest, ACutWriteLeavesNoFontBehind) {
  // The file-size limit cuts every write past 64 KiB short (EFBIG), as a
  // full disk does.
  resources_[138] = std::string(1 << 20, 'L');
  // SIGXFSZ would by default kill the test process at the limit; ignored, the write fails with an
  // error the code can handle.
  struct sigaction ignore = {}, previous;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit cut = old;
  // Only the soft limit is lowered, since an unprivileged process may raise it again up to the
  // unchanged hard limit. The font of 1,048,576 bytes cannot fit into 65,536.
  cut.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
  // The result is kept and checked only after limit and signal handler are restored, so they no
  // longer affect the checks or later tests.
  const int result = InstallFontFiles(Fonts(), Finder());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(FolderEntries(Fonts()), std::vector<std::string>{});  // no font, no temporary file
  // A row is registered after its file is written, so the failure in row 0 leaves no value.
  EXPECT_FALSE(FontsValue(L"Loma (TrueType)"));

  // A temporary file a killed write left is no font, and goes.
  WriteFileForTest(Fonts(".LomaN.ttf.part-123-0"), "half a font");
  resources_[138] = "font bytes of resource 138";
  // The leftover matches the prefix ".LomaN.ttf.part-", and the stale files are removed before the
  // first row is handled.
  EXPECT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  EXPECT_EQ(ReadFileForTest(Fonts("LomaN.ttf")), "font bytes of resource 138");
  EXPECT_FALSE(fs::exists(Fonts(".LomaN.ttf.part-123-0")));
}

TEST_F(FontsTest, StagedFontsAreTakenOverByTheirBareNamesOnly) {
  WriteFileForTest(Program("update/LomaN.ttf"), "new loma");
  WriteFileForTest(Program("update/other.ttf"), "other");
  WriteFileForTest(scratch_.Path("evil.ttf"), "outside");
  // Only the second entry equals a font's file name. The last two end in one, but the whole entry
  // is compared, so the folder part makes them refused.
  const std::vector<std::string> list = {"../../evil.ttf", "LomaN.ttf", "other.ttf", "sub/LomaB.ttf", "/etc/LomaB.ttf"};
  WriteJsonStringListFile(Program("update/font_update.txt"), list);

  const FontUpdateResult result = ApplyFontUpdate(scratch_.Path("program"), Fonts());
  EXPECT_TRUE(result.listRead);
  EXPECT_EQ(result.taken, 1);
  // Refused names keep the order of the list.
  EXPECT_EQ(result.refused, (std::vector<std::string>{"../../evil.ttf", "other.ttf", "sub/LomaB.ttf", "/etc/LomaB.ttf"}));
  EXPECT_EQ(ReadFileForTest(Fonts("LomaN.ttf")), "new loma");
  EXPECT_EQ(ReadFileForTest(Program("LomaN.ttf")), "new loma");
  EXPECT_FALSE(fs::exists(Program("update/LomaN.ttf")));
  // Nothing else moved, inside the folders or outside them.
  EXPECT_EQ(FolderEntries(Fonts()), std::vector<std::string>{"LomaN.ttf"});
  EXPECT_EQ(ReadFileForTest(scratch_.Path("evil.ttf")), "outside");
  EXPECT_TRUE(fs::exists(Program("update/other.ttf")));
  EXPECT_FALSE(fs::exists(Program("other.ttf")));
  // The list stays for what was not taken over.
  std::vector<std::string> kept;
  ASSERT_TRUE(ReadJsonStringListFile(Program("update/font_update.txt"), &kept));
  // Nothing failed, so the rewritten list holds just the refused names: five entries became four.
  EXPECT_EQ(kept, result.refused);
}

TEST_F(FontsTest, AListThatIsNoArrayOrAFolderThatRefusesTheCopyKeepsEverything) {
  WriteFileForTest(Program("update/LomaN.ttf"), "new loma");
  // Valid JSON, but an object: the take-over returns before it looks at any staged file.
  WriteFileForTest(Program("update/font_update.txt"), R"({"LomaN.ttf": 1})");
  EXPECT_FALSE(ApplyFontUpdate(scratch_.Path("program"), Fonts()).listRead);
  EXPECT_TRUE(fs::exists(Program("update/font_update.txt")));
  EXPECT_TRUE(fs::exists(Program("update/LomaN.ttf")));

  WriteJsonStringListFile(Program("update/font_update.txt"), {"LomaN.ttf"});
  WriteFileForTest(scratch_.Path("not_a_folder"), "x");  // the font folder cannot be made
  // A regular file stands where the folder should be, so no temporary file can be opened in it and
  // WriteFontFile fails.
  const FontUpdateResult result = ApplyFontUpdate(scratch_.Path("program"), scratch_.Path("not_a_folder"));
  EXPECT_EQ(result.failed, std::vector<std::string>{"LomaN.ttf"});
  std::vector<std::string> kept;
  ASSERT_TRUE(ReadJsonStringListFile(Program("update/font_update.txt"), &kept));
  EXPECT_EQ(kept, std::vector<std::string>{"LomaN.ttf"});
  EXPECT_EQ(ReadFileForTest(Program("update/LomaN.ttf")), "new loma");
  // The copy beside the program is made only after the one in the font folder succeeded.
  EXPECT_FALSE(fs::exists(Program("LomaN.ttf")));

  // Taken over once the folder is there; the list goes.
  EXPECT_EQ(ApplyFontUpdate(scratch_.Path("program"), Fonts()).taken, 1);
  EXPECT_FALSE(fs::exists(Program("update/font_update.txt")));
}

// Covers the three cases of removal: a file never recorded, a recorded file whose bytes changed,
// and recorded files still as written.
TEST_F(FontsTest, RemoveFontsRemovesOnlyWhatTheLauncherInstalled) {
  // The user's own Loma was there first; the launcher's Bold Loma was
  // replaced by the user afterwards.
  WriteFileForTest(Fonts("LomaN.ttf"), "the user's loma");
  // LomaN.ttf is already there, so it is registered but gets no MD5 record; the other four are
  // written and recorded.
  ASSERT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  // The record still holds the MD5 of resource 139's bytes, which no longer matches this file.
  WriteFileForTest(Fonts("LomaB.ttf"), "the user's bold loma");
  WriteFileForTest(Fonts("unrelated.ttf"), "someone else's");

  RemoveFonts(Fonts());
  EXPECT_EQ(FolderEntries(Fonts()), (std::vector<std::string>{"LomaB.ttf", "LomaN.ttf", "unrelated.ttf"}));
  EXPECT_EQ(ReadFileForTest(Fonts("LomaN.ttf")), "the user's loma");
  EXPECT_EQ(ReadFileForTest(Fonts("LomaB.ttf")), "the user's bold loma");
  // The registry values go for all five fonts, even for the two whose files stay.
  for (const wchar_t* name : FontRegistryNames) EXPECT_FALSE(FontsValue(name)) << os::WideToUtf8(name);

  // Installed again: the missing fonts come back, the user's stay.
  EXPECT_EQ(InstallFontFiles(Fonts(), Finder()), 1);
  // An existing file is kept whatever it contains; installation only tests that it opens as a
  // regular file.
  EXPECT_EQ(ReadFileForTest(Fonts("LomaN.ttf")), "the user's loma");
  EXPECT_EQ(ReadFileForTest(Fonts("NotoSansHans-Regular.ttf")), "font bytes of resource 144");
}

// The comparison is exact, so a change of case, a leading "./" or an empty name gives -1; 4 is the
// last row.
TEST(FontIndexOfTest, OnlyTheFiveExactNames) {
  EXPECT_EQ(FontIndexOf("LomaN.ttf"), 0);
  EXPECT_EQ(FontIndexOf("NotoSansHans-Regular.ttf"), 4);
  EXPECT_EQ(FontIndexOf("lomaN.ttf"), -1);
  EXPECT_EQ(FontIndexOf("./LomaN.ttf"), -1);
  EXPECT_EQ(FontIndexOf(""), -1);
}

}  // namespace
