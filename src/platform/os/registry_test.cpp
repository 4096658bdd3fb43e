/*
 * Runs RegistryKey against real files and then looks at those files directly, so the tests pin
 * down the stored format as well as the values. The fixture gives each of its tests an empty
 * XDG_CONFIG_HOME, where store values are expected in varnholt-launcher/registry and Run values as
 * desktop entries in autostart. The RegistrySources tests need no such folder: they feed fixed
 * text to the parsing functions, and the last one compares the system keys with what uname and
 * /etc/machine-id give on the running machine.
 */
#include "platform/os/registry.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"

namespace os {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kStoreKey[] = L"SOFTWARE\\Varnholt\\Launcher";

// A file that cannot be opened gives an empty string, not a failure, so a missing file shows up in
// the caller's check of the content.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Points the registry at a scratch configuration folder.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "registry_test.XXXXXX").string();
    // mkdtemp fills in the six X in place, so it needs a writable buffer, and root_ can take the
    // name only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old != nullptr) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset is removed again; setting it to an empty string would leave a
    // different environment for later tests.
    if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }

  // A failed open is recorded without ending the test, which goes on with the store key. The
  // argument of value_or is evaluated even when the first open succeeded, so kStoreKey must open
  // for writing on every call.
  static RegistryKey OpenForWrite(const std::wstring& path) {
    std::optional<RegistryKey> key = RegistryKey::Open(path, RegistryAccess::kWrite);
    EXPECT_TRUE(key.has_value());
    return key.value_or(*RegistryKey::Open(kStoreKey, RegistryAccess::kWrite));
  }
  // Opens the key anew for each read, so a value is seen through another object than the one that
  // wrote it. A key that does not open and a value that is missing both give nullopt.
  static std::optional<std::string> Read(const std::wstring& path, const std::string& name) {
    std::optional<RegistryKey> key = RegistryKey::Open(path, RegistryAccess::kRead);
    std::string text;
    if (!key || !key->ReadText(name, &text)) return std::nullopt;
    return text;
  }

  fs::path root_;
  std::optional<std::string> oldConfig_;
};

TEST_F(RegistryTest, StoreKeepsTextValuesAcrossSpellingsOfTheKey) {
  RegistryKey key = OpenForWrite(kStoreKey);
  // Tab, newline and backslash are the characters the store's own line format uses, so they come
  // back intact only if they are escaped.
  const std::string awkward = "tab\there\nline\\back\r \xC3\xA4";
  EXPECT_TRUE(key.WriteText("Awkward", awkward));
  EXPECT_TRUE(key.WriteText("Plain", "one"));
  EXPECT_TRUE(key.WriteText("plain", "two"));  // names ignore case: replaces

  // Differs from the written key in case and in its outer backslashes, and must still reach the
  // same value.
  EXPECT_EQ(Read(L"\\software\\VARNHOLT\\launcher\\", "awkward"), awkward);
  EXPECT_EQ(Read(kStoreKey, "PLAIN"), "two");
  EXPECT_EQ(Read(kStoreKey, "Missing"), std::nullopt);
  EXPECT_EQ(Read(L"SOFTWARE\\Varnholt", "Plain"), std::nullopt);  // keys are exact paths

  std::string file = ReadAll(root_ / "varnholt-launcher" / "registry");
  // Two values make two lines: "plain" took the place of "Plain", and the newline inside the
  // awkward text must not add a third.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;

  EXPECT_TRUE(key.DeleteValue("Plain"));
  EXPECT_FALSE(key.DeleteValue("Plain"));
  EXPECT_EQ(Read(kStoreKey, "Plain"), std::nullopt);
  EXPECT_EQ(Read(kStoreKey, "Awkward"), awkward);
}

TEST_F(RegistryTest, StorePassesOverDamagedLinesAndNeverOverwritesAnUnreadableStore) {
  fs::create_directories(root_ / "varnholt-launcher");
  // The good line stands between one without tabs and one with an unknown escape, so the reader
  // has to go on after the first. It shows the stored form: key in lower case with doubled
  // backslashes, tab, name, tab, value. The temporary stream closes at the end of the statement,
  // before anything reads the file.
  std::ofstream(root_ / "varnholt-launcher" / "registry")
      << "no tabs here\nsoftware\\\\varnholt\\\\launcher\tGood\tyes\nbad\\q\tx\ty\n";
  EXPECT_EQ(Read(kStoreKey, "Good"), "yes");
  EXPECT_TRUE(OpenForWrite(kStoreKey).WriteText("Other", "1"));
  // The write of "Other" must carry over the value that was already there.
  EXPECT_EQ(Read(kStoreKey, "Good"), "yes");

  fs::remove(root_ / "varnholt-launcher" / "registry");
  // The store now exists but is unreadable, unlike a missing one, which a write may create. Taking
  // it for empty would lose its values.
  fs::create_directory(root_ / "varnholt-launcher" / "registry");  // cannot be read as a file
  EXPECT_FALSE(OpenForWrite(kStoreKey).WriteText("Other", "1"));
}

TEST_F(RegistryTest, KeysThatDoNotOpen) {
  // The first two paths hold no key name once the backslashes are gone, and the third has a tab in
  // it. The other three are refused for writing.
  struct Case {
    std::wstring path;
    RegistryAccess access;
  } cases[] = {
      {L"", RegistryAccess::kRead},
      {L"\\\\", RegistryAccess::kRead},
      {L"SOFTWARE\\a\tb", RegistryAccess::kWrite},
      {L"SOFTWARE\\Microsoft\\Cryptography\\", RegistryAccess::kWrite},
      {L"software\\microsoft\\windows nt\\currentversion", RegistryAccess::kWrite},
      {L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", RegistryAccess::kWrite},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RegistryKey::Open(c.path, c.access).has_value()) << WideToUtf8(c.path);
  }
  // The same key was refused above for writing, so the access decides here, not the path.
  EXPECT_TRUE(
      RegistryKey::Open(L"SOFTWARE\\Microsoft\\Cryptography", RegistryAccess::kRead).has_value());
  // A key below CurrentVersion opens for writing although CurrentVersion itself does not: the
  // refusal covers that key, not the tree under it.
  EXPECT_TRUE(RegistryKey::Open(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                                RegistryAccess::kWrite)
                  .has_value());
}

TEST_F(RegistryTest, RunValueIsAnAutostartEntry) {
  const std::string program = "/opt/Varnholt Launcher/launcher.exe";
  EXPECT_TRUE(OpenForWrite(kRunKeyWow64).WriteText("VHTLauncher", program));

  fs::path entry = root_ / "autostart" / "VHTLauncher.desktop";
  std::string text = ReadAll(entry);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  // The newlines on both sides make this match a whole line, not a part of one.
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/Varnholt Launcher/launcher.exe\"\n"), std::string::npos)
      << text;
  EXPECT_EQ(Read(kRunKey, "VHTLauncher"), program);  // both Run keys are one folder
  EXPECT_EQ(Read(kRunKeyWow64, "vhtlauncher"), std::nullopt);  // a file name: exact

  EXPECT_TRUE(OpenForWrite(kRunKey).DeleteValue("VHTLauncher"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(Read(kRunKey, "VHTLauncher"), std::nullopt);
  EXPECT_FALSE(OpenForWrite(kRunKey).DeleteValue("VHTLauncher"));
}

TEST_F(RegistryTest, RunValueQuotesReservedCharactersAndReadsBackUnchanged) {
  const std::string program = "/a b/x\"y$z\\w%`.exe";
  // The single backslash of the path ends up as four in the file: quoting makes it two, and the
  // string escape doubles both. The quote, dollar sign and backtick each get two in front.
  EXPECT_TRUE(OpenForWrite(kRunKey).WriteText("VHTLauncher", program));
  std::string text = ReadAll(root_ / "autostart" / "VHTLauncher.desktop");
  // Quoted argument: \" \$ \\ \` and %%; then the string escape doubles each "\".
  EXPECT_NE(text.find("\nExec=\"/a b/x\\\\\"y\\\\$z\\\\\\\\w%%\\\\`.exe\"\n"), std::string::npos)
      << text;
  EXPECT_EQ(Read(kRunKey, "VHTLauncher"), program);

  // The name becomes a file name in the autostart folder, so an empty name, the dot names and one
  // with a slash are refused.
  for (const char* name : {"", ".", "..", "a/b"}) {
    EXPECT_FALSE(OpenForWrite(kRunKey).WriteText(name, program)) << name;
  }
  // A line break is refused here, while the store above keeps one by escaping it.
  EXPECT_FALSE(OpenForWrite(kRunKey).WriteText("VHTLauncher", "/x\n/y"));
}

TEST_F(RegistryTest, RunValueOfAnEntryTheDesktopTurnedOffIsMissing) {
  fs::create_directories(root_ / "autostart");
  // Pairs of file content and expected value, null for missing. The first has blanks around "="
  // and an unquoted command with an argument; the last has its Exec in another group.
  const char* entries[][2] = {
      {"[Desktop Entry]\nExec = /usr/bin/x --flag\n", "/usr/bin/x --flag"},
      {"[Desktop Entry]\nExec=/usr/bin/x\nHidden=true\n", nullptr},
      {"[Desktop Entry]\nExec=/usr/bin/x\nX-GNOME-Autostart-enabled=false\n", nullptr},
      {"[Other]\nExec=/usr/bin/x\n", nullptr},
  };
  for (const auto& [content, expected] : entries) {
    std::ofstream(root_ / "autostart" / "Some.desktop", std::ios::trunc) << content;
    EXPECT_EQ(Read(kRunKey, "Some"),
              expected ? std::optional<std::string>(expected) : std::nullopt)
        << content;
  }
}

TEST(RegistrySources, MachineGuidFromMachineId) {
  // Upper case digits come out in lower case, the line end is dropped, and dashes follow digits 8,
  // 12, 16 and 20.
  EXPECT_EQ(MachineGuidFromMachineId("0123456789ABCDEF0123456789abcdef\n"),
            "01234567-89ab-cdef-0123-456789abcdef");
  // Empty, too short with 16 digits, 32 characters with a "g" at the end, and 33 digits.
  for (const char* bad : {"", "0123456789abcdef", "0123456789abcdef0123456789abcdeg",
                          "0123456789abcdef0123456789abcdef0"}) {
    EXPECT_EQ(MachineGuidFromMachineId(bad), std::nullopt) << bad;
  }
}

TEST(RegistrySources, CpuNameFromCpuinfo) {
  // The first model name wins, and its inner and trailing blanks are kept.
  EXPECT_EQ(CpuNameFromCpuinfo("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                               "model name\t: Intel(R) Core(TM) i7  CPU \nmodel name\t: other\n"),
            "Intel(R) Core(TM) i7  CPU ");
  EXPECT_EQ(CpuNameFromCpuinfo("processor\t: 0\nBogoMIPS\t: 50.00\n"), std::nullopt);
}

TEST(RegistrySources, KernelVersionFromRelease) {
  // The build is the third number, as text. 4294967296 is one more than uint32_t holds, and a
  // major number that fails takes the minor and build with it.
  struct Case {
    const char* release;
    std::optional<uint32_t> major, minor;
    std::optional<std::string> build;
  } cases[] = {
      {"6.1.0-18-amd64", 6, 1, "0"},
      {"5.15.153.1-microsoft-standard-WSL2", 5, 15, "153"},
      {"4.19", 4, 19, std::nullopt},
      {"4294967296.1.2", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    KernelVersion v = KernelVersionFromRelease(c.release);
    EXPECT_EQ(v.major, c.major) << c.release;
    EXPECT_EQ(v.minor, c.minor) << c.release;
    EXPECT_EQ(v.build, c.build) << c.release;
  }
}

TEST(RegistrySources, SystemKeysServeThisMachine) {
  struct utsname names;
  ASSERT_EQ(::uname(&names), 0);
  KernelVersion expected = KernelVersionFromRelease(names.release);
  auto key = RegistryKey::Open(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\",
                               RegistryAccess::kRead);
  ASSERT_TRUE(key);
  // A value no kernel is expected to have: if the read fails, it must still be there afterwards.
  uint32_t major = 12345;
  std::string build;
  EXPECT_EQ(key->ReadDword("CurrentMajorVersionNumber", &major), expected.major.has_value());
  EXPECT_EQ(major, expected.major.value_or(12345));
  EXPECT_EQ(key->ReadText("CurrentBuild", &build), expected.build.has_value());
  EXPECT_FALSE(key->ReadText("CurrentMajorVersionNumber", &build));  // read by its type

  // Without a readable machine-id the text is empty and no GUID is expected, so the test holds on
  // such machines too.
  std::string machineId = ReadAll("/etc/machine-id"), guid;
  auto crypto = RegistryKey::Open(L"SOFTWARE\\Microsoft\\Cryptography\\", RegistryAccess::kRead);
  ASSERT_TRUE(crypto);
  std::optional<std::string> expectedGuid = MachineGuidFromMachineId(machineId);
  EXPECT_EQ(crypto->ReadText("MachineGuid", &guid), expectedGuid.has_value());
  if (expectedGuid) {
    EXPECT_EQ(guid, *expectedGuid);
  }
}

}  // namespace
}  // namespace os
