/*
 * Runs SetRegistryString against a registry store kept as a file in a scratch folder, checking
 * both the result code and the text read back. The fixture points XDG_CONFIG_HOME at that folder
 * before a test and puts the old value back after it, so the tests do not see one another's
 * values. Whether a call wrote is judged from the store file itself as well as from the return
 * value.
 */
#include "core/registry_value.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kKey[] = L"SOFTWARE\\Varnholt\\Fonts";
constexpr wchar_t kReadOnlyKey[] = L"SOFTWARE\\Microsoft\\Cryptography";

class SetRegistryStringTest : public ::testing::Test {
 protected:
  // The registry's store and autostart folder live in the scratch folder.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because the setenv below may invalidate the pointer from getenv. An unset
    // variable leaves oldConfig_ without a value, which TearDown takes as the order to unset it
    // again.
    if (old != nullptr) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1);
    root_ = scratch_.path();
  }
  void TearDown() override {
    if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

  // Gives empty text both when the key does not open and when it has no such value, so a test can
  // expect "" for "nothing stored".
  static std::string Read(const std::wstring& key, const std::string& name) {
    auto opened = os::RegistryKey::Open(key, os::RegistryAccess::kRead);
    std::string text;
    if (opened) opened->ReadText(name, &text);
    return text;
  }
  fs::path StoreFile() const { return root_ / "varnholt-launcher" / "registry"; }

  ScratchFolder scratch_;
  fs::path root_;
  std::optional<std::string> oldConfig_;
};

TEST_F(SetRegistryStringTest, WritesOnlyWhenTheValueDiffers) {
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Face (TrueType)", L"face.ttf"), 1);
  EXPECT_EQ(Read(kKey, "Face (TrueType)"), "face.ttf");

  struct stat before;
  ASSERT_EQ(::stat(StoreFile().c_str(), &before), 0);
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Face (TrueType)", L"face.ttf"), 0);
  struct stat after;
  ASSERT_EQ(::stat(StoreFile().c_str(), &after), 0);
  // A write replaces the file, so the same inode and time mean nothing was written.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  EXPECT_EQ(SetRegistryString(kKey, L"", L"Face (TrueType)", L"FACE.ttf"), 1);  // case counts
  EXPECT_EQ(Read(kKey, "Face (TrueType)"), "FACE.ttf");
}

TEST_F(SetRegistryStringTest, LongValuesAreWrittenEveryTime) {
  // These lengths sit on both sides of the limit: 129 units with the NUL make 260 bytes and can
  // compare equal, 130 make 262 and cannot.
  const std::wstring fits(129, L'x'), tooLong(130, L'x');
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Fits", fits), 1);
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Fits", fits), 0);
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Long", tooLong), 1);
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Long", tooLong), 1);
  EXPECT_EQ(Read(kKey, "Long"), std::string(130, 'x'));
}

TEST_F(SetRegistryStringTest, FallbackKey) {
  struct Case {
    const wchar_t* key;
    const wchar_t* fallback;
    int first, second;  // results of two calls in a row
  } cases[] = {
      {L"", kKey, 1, 0},              // key opens neither way: the fallback serves both
      {kReadOnlyKey, kKey, 1, 1},     // key reads (no such value) but takes no writes
      {kReadOnlyKey, L"", -1, -1},
      {L"", L"", -1, -1},
      {kKey, kReadOnlyKey, 1, 0},     // the key itself serves; fallback unused
  };
  for (const Case& c : cases) {
    // Without the store file, a value written by the case before cannot turn the first result into
    // 0.
    fs::remove(StoreFile());
    SCOPED_TRACE(os::WideToUtf8(c.key) + " | " + os::WideToUtf8(c.fallback));
    EXPECT_EQ(SetRegistryString(c.key, c.fallback, L"Name", L"text"), c.first);
    // In the second case this gives 1 again: the read stays on the first key, which opens but
    // lacks the value, and never looks at the fallback written a moment ago.
    EXPECT_EQ(SetRegistryString(c.key, c.fallback, L"Name", L"text"), c.second);
    // kKey is the one key here that takes the write, be it passed as key or as fallback.
    EXPECT_EQ(Read(kKey, "Name"), c.first == 1 ? "text" : "");
  }
}

TEST_F(SetRegistryStringTest, AutoStartValue) {
  const std::wstring program = L"/home/p/Varnholt Launcher/launcher.exe";
  EXPECT_EQ(SetRegistryString(os::kRunKeyWow64, os::kRunKey, L"VHTLauncher", program), 1);
  EXPECT_TRUE(fs::exists(root_ / "autostart" / "VHTLauncher.desktop"));
  EXPECT_EQ(SetRegistryString(os::kRunKeyWow64, os::kRunKey, L"VHTLauncher", program), 0);
  EXPECT_EQ(SetRegistryString(os::kRunKeyWow64, os::kRunKey, L"VHTLauncher", L"/other"), 1);
  EXPECT_EQ(Read(os::kRunKey, "VHTLauncher"), "/other");
}

TEST_F(SetRegistryStringTest, UnwritableStoreGivesMinusOne) {
  // A plain file at this path keeps the store's folder from being made, so the write fails.
  std::ofstream(root_ / "varnholt-launcher") << "a file where the store's folder belongs";
  EXPECT_EQ(SetRegistryString(kKey, L"", L"Name", L"text"), -1);
}

}  // namespace
