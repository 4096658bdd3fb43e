/*
 * Checks how launcher settings travel to and from EnvConfig.json, and what follows when an edit is
 * applied. The EnvConfigTest cases put a file into a scratch folder, by hand or through
 * SaveEnvConfig, and compare what LoadEnvConfig makes of it. The ApplySettingsTest cases pass an
 * edit through TakeSettings and then CompleteSettingsChange, in that order, since the second call
 * takes the change the first one returned. Their hooks append to vectors and XDG_CONFIG_HOME
 * points into the scratch folder, so a test can look at the reports, the limit modes and the
 * autostart entry afterwards.
 */
#include "core/launcher_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/report_hooks.h"
#include "platform/os/registry.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"

namespace {

namespace fs = std::filesystem;

// ASSERT macros need a void function, so a parse failure is only recorded here, with the path, and
// the caller goes on with whatever root then holds.
Json::Value ReadJson(const std::string& path) {
  Json::Value root;
  EXPECT_TRUE(ParseJsonText(ReadFileForTest(path), &root, nullptr)) << path;
  return root;
}

// The values for autoUpdate, the speeds and the path differ from those of fresh settings (true,
// 4096 and empty), so a member that was not saved or not read would show up.
TEST(EnvConfigTest, SavedSettingsReadBack) {
  ScratchFolder scratch;
  LauncherSettings saved;
  saved.languageType = 13;
  saved.gamePath = L"/home/p/Spiele/Varnholt Game \u00e9";
  saved.closeToHide = true;
  saved.autoUpdate = false;
  saved.downloadLimit = true;
  saved.downloadSpeed = 100;
  saved.predlcLimit = true;
  saved.predlcSpeed = 7;
  saved.automaticStart = true;
  ASSERT_TRUE(SaveEnvConfig(scratch.path(), saved));

  // The raw text is checked too: a round trip alone would pass with any layout that both functions
  // agree on.
  const std::string text = ReadFileForTest(scratch.Path("EnvConfig.json"));
  // Tab indentation, sorted members, non-ASCII escaped, no language code.
  EXPECT_EQ(text.find("{\n\t\"autoUpdate\" : false,\n\t\"automaticStart\" : true,"), 0u) << text;
  EXPECT_NE(text.find("\\u00e9"), std::string::npos) << text;
  EXPECT_EQ(text.find("languageCode"), std::string::npos);
  // Nine members for the nine fields set above; languageCode is derived from languageType and
  // stays out of the file.
  EXPECT_EQ(ReadJson(scratch.Path("EnvConfig.json")).size(), 9u);

  LauncherSettings read;
  ASSERT_TRUE(LoadEnvConfig(scratch.path(), &read));
  EXPECT_EQ(read.languageType, 13);
  EXPECT_EQ(read.gamePath, saved.gamePath);
  EXPECT_TRUE(read.closeToHide);
  EXPECT_FALSE(read.autoUpdate);
  EXPECT_TRUE(read.downloadLimit);
  EXPECT_EQ(read.downloadSpeed, 100);
  EXPECT_TRUE(read.predlcLimit);
  EXPECT_EQ(read.predlcSpeed, 7);
  EXPECT_TRUE(read.automaticStart);
}

TEST(EnvConfigTest, WrongTypedMembersAreSkippedOneByOne) {
  ScratchFolder scratch;
  // The text also carries a comment and a trailing comma, and the load still succeeds. Members
  // after a wrongly typed one are read as usual.
  WriteFileForTest(scratch.Path("EnvConfig.json"),
                   "{ \"autoUpdate\": 1, \"languageType\": \"3\", \"downloadSpeed\": 3.0,"
                   "  \"predlcSpeed\": 2.5, \"closeToHide\": true, \"gamePath\": 5,"
                   "  \"downloadLimit\": \"true\", /* comment */ \"predlcLimit\": true, }");
  LauncherSettings settings;
  // Set beforehand to show that a skipped member keeps the caller's value.
  settings.languageType = 6;
  ASSERT_TRUE(LoadEnvConfig(scratch.path(), &settings));
  EXPECT_TRUE(settings.autoUpdate);         // a number is no boolean here
  EXPECT_EQ(settings.languageType, 6);      // a string is no integer
  EXPECT_EQ(settings.downloadSpeed, 3);     // an integral real is
  EXPECT_EQ(settings.predlcSpeed, 4096);    // a fractional one is not
  EXPECT_TRUE(settings.closeToHide);
  EXPECT_EQ(settings.gamePath, L"");
  EXPECT_FALSE(settings.downloadLimit);
  EXPECT_TRUE(settings.predlcLimit);
}

TEST(EnvConfigTest, IntegersMustFitThirtyTwoBits) {
  ScratchFolder scratch;
  // 2147483648 is one above the largest 32-bit signed integer, so downloadSpeed keeps its 4096,
  // while -5 fits and is taken as it is: the load checks the width, not the sign.
  WriteFileForTest(scratch.Path("EnvConfig.json"),
                   "{\"languageType\": 3.0, \"downloadSpeed\": 2147483648, \"predlcSpeed\": -5}");
  LauncherSettings settings;
  ASSERT_TRUE(LoadEnvConfig(scratch.path(), &settings));
  EXPECT_EQ(settings.languageType, 3);
  EXPECT_EQ(settings.downloadSpeed, 4096);
  EXPECT_EQ(settings.predlcSpeed, -5);
}

TEST(EnvConfigTest, UnreadableFilesLeaveTheSettings) {
  // The last two texts are valid JSON but not objects, and they fail like the empty and the broken
  // one.
  for (const char* text : {"", "{ broken", "[1, 2]", "\"text\""}) {
    ScratchFolder scratch;
    WriteFileForTest(scratch.Path("EnvConfig.json"), text);
    LauncherSettings settings;
    settings.languageType = 9;
    EXPECT_FALSE(LoadEnvConfig(scratch.path(), &settings)) << text;
    EXPECT_EQ(settings.languageType, 9);
  }
  // A folder with no file at all also returns false.
  ScratchFolder empty;
  LauncherSettings settings;
  EXPECT_FALSE(LoadEnvConfig(empty.path(), &settings));
}

TEST(EnvConfigTest, FailedSaveKeepsTheOldFileAndSaysSo) {
  ScratchFolder scratch;
  LauncherSettings settings;
  ASSERT_TRUE(SaveEnvConfig(scratch.path(), settings));
  const std::string before = ReadFileForTest(scratch.Path("EnvConfig.json"));
  // The save does not create a folder that is missing; it returns false.
  EXPECT_FALSE(SaveEnvConfig(scratch.Path("missing/folder"), settings));
  if (::geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
  // A folder without write permission: the temporary file cannot be made.
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0500), 0);
  settings.languageType = 4;
  EXPECT_FALSE(SaveEnvConfig(scratch.path(), settings));
  // Comparing the whole text catches a truncated or half-written file as well as a replaced one.
  EXPECT_EQ(ReadFileForTest(scratch.Path("EnvConfig.json")), before);
}

// Settings changes run against an autostart folder and hooks of the test's own.
class ApplySettingsTest : public ::testing::Test {
 protected:
  // The hooks are shared by the whole process and these lambdas capture the fixture, so the old
  // ones are kept for TearDown to put back before the fixture is destroyed.
  void SetUp() override {
    savedHooks_ = GetReportHooks();
    ReportHooks& hooks = GetReportHooks();
    hooks.updateSpeedLimit = [this](int mode) { limitModes_.push_back(mode); };
    hooks.reportSettings = [this](std::string autoStart, std::string close, int32_t game,
                                  int32_t preDownload) {
      // One text for each report, as autostart|close|game limit|pre-download limit; "|1|50|0" has
      // an empty autostart part.
      reports_.push_back(autoStart + "|" + close + "|" + std::to_string(game) + "|" +
                         std::to_string(preDownload));
    };
    saveFolder_ = scratch_.Path("save");
    fs::create_directories(saveFolder_);
  }
  void TearDown() override { GetReportHooks() = savedHooks_; }

  // An ASSERT leaves only Apply, not the calling test, so after a failed completion lastChange_
  // still holds the previous change.
  void Apply(const LauncherSettings& edited) {
    SettingsChange change = TakeSettings(edited, &current_, L"/opt/varnholt/launcher.exe");
    ASSERT_TRUE(CompleteSettingsChange(change, current_, saveFolder_));
    lastChange_ = change;
  }
  fs::path AutostartEntry() const { return fs::path(scratch_.path()) / "autostart" / "VHTLauncher.desktop"; }
  // Gives an empty text when the key cannot be opened.
  static std::string RunValue() {
    std::string text;
    auto key = os::RegistryKey::Open(os::kRunKey, os::RegistryAccess::kRead);
    if (key) key->ReadText("VHTLauncher", &text);
    return text;
  }

  // Must stand before config_, whose initializer uses its path; config_ is then also destroyed
  // first.
  ScratchFolder scratch_;
  ScopedEnvironmentVariable config_{"XDG_CONFIG_HOME", scratch_.path().c_str()};
  ReportHooks savedHooks_;
  std::string saveFolder_;
  LauncherSettings current_;
  SettingsChange lastChange_;
  std::vector<int> limitModes_;
  std::vector<std::string> reports_;
};

TEST_F(ApplySettingsTest, NothingChangedDoesNothing) {
  Apply(current_);
  EXPECT_FALSE(lastChange_.changed);
  EXPECT_FALSE(fs::exists(fs::path(saveFolder_) / "EnvConfig.json"));
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(limitModes_.empty());
}

TEST_F(ApplySettingsTest, OnlyTheInstallFolderSavesAndReportsWithEmptyTexts) {
  LauncherSettings edited = current_;
  edited.gamePath = L"/games/Varnholt Game";
  Apply(edited);
  EXPECT_TRUE(lastChange_.changed);
  EXPECT_EQ(current_.gamePath, edited.gamePath);
  LauncherSettings read;
  ASSERT_TRUE(LoadEnvConfig(saveFolder_, &read));
  EXPECT_EQ(read.gamePath, edited.gamePath);
  // An unchanged autostart or close setting is reported as an empty text, and a limit that is off
  // as 0.
  EXPECT_EQ(reports_, std::vector<std::string>{"||0|0"});
  EXPECT_TRUE(limitModes_.empty());
  EXPECT_FALSE(lastChange_.languageChanged);
}

TEST_F(ApplySettingsTest, LanguageCloseAndLimits) {
  LauncherSettings edited = current_;
  edited.languageType = 15;
  edited.closeToHide = true;
  edited.downloadLimit = true;
  edited.downloadSpeed = 50;
  edited.predlcSpeed = 60;  // limit stays off: the report says 0
  Apply(edited);
  EXPECT_TRUE(lastChange_.languageChanged);
  EXPECT_EQ(current_.languageCode, "de");
  // Both modes are expected, 0 before 1, although predlcLimit is still off.
  EXPECT_EQ(limitModes_, (std::vector<int>{0, 1}));
  EXPECT_EQ(reports_, std::vector<std::string>{"|1|50|0"});

  // Starts from the first edit, so only the close and language settings differ now. The report
  // gives "2" for closing without hiding, against "1" before, and repeats the unchanged limit of
  // 50.
  edited.closeToHide = false;
  edited.languageType = 40;  // outside the table: the code is "en"
  Apply(edited);
  EXPECT_EQ(current_.languageType, 40);
  EXPECT_EQ(current_.languageCode, "en");
  EXPECT_EQ(reports_.back(), "|2|50|0");
  EXPECT_EQ(limitModes_.size(), 2u);  // limits unchanged this time
}

TEST_F(ApplySettingsTest, AutoStartOnWritesTheEntryOffRemovesIt) {
  LauncherSettings edited = current_;
  edited.automaticStart = true;
  Apply(edited);
  EXPECT_TRUE(current_.automaticStart);
  // The value read back is the bare path, while the entry's Exec line has it in quotes.
  EXPECT_EQ(RunValue(), "/opt/varnholt/launcher.exe");
  const std::string entry = ReadFileForTest(AutostartEntry().string());
  EXPECT_NE(entry.find("Exec=\"/opt/varnholt/launcher.exe\""), std::string::npos) << entry;
  EXPECT_EQ(reports_.back(), "1||0|0");

  edited.automaticStart = false;
  Apply(edited);
  EXPECT_FALSE(current_.automaticStart);
  EXPECT_FALSE(fs::exists(AutostartEntry()));
  EXPECT_EQ(reports_.back(), "0||0|0");
}

TEST_F(ApplySettingsTest, AutoStartAlreadyInPlaceIsNotWrittenAgain) {
  LauncherSettings edited = current_;
  edited.automaticStart = true;
  Apply(edited);
  struct stat before;
  ASSERT_EQ(::stat(AutostartEntry().c_str(), &before), 0);

  // Makes the same edit count as a change again; otherwise Apply would do nothing and the test
  // would prove nothing.
  current_.automaticStart = false;  // the setting forgot it, the entry did not
  Apply(edited);
  EXPECT_TRUE(current_.automaticStart);
  struct stat after;
  ASSERT_EQ(::stat(AutostartEntry().c_str(), &after), 0);
  // A new file renamed over the entry would have brought another inode number.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ApplySettingsTest, AutoStartThatCannotBeWrittenStaysOffAndIsReported) {
  // A file where the autostart folder would be makes the entry unwritable.
  WriteFileForTest(scratch_.Path("autostart"), "not a folder");
  LauncherSettings edited = current_;
  edited.automaticStart = true;
  // Apply still succeeds: a failed autostart does not fail the whole change. The report and the
  // saved file carry the state reached, off, not the one asked for.
  Apply(edited);
  EXPECT_FALSE(current_.automaticStart);
  EXPECT_TRUE(lastChange_.changed);
  EXPECT_EQ(reports_.back(), "0||0|0");
  LauncherSettings read;
  ASSERT_TRUE(LoadEnvConfig(saveFolder_, &read));
  EXPECT_FALSE(read.automaticStart);
}

}  // namespace
