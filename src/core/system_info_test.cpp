/*
 * Checks the date formatter against fixed moments and the clock, and the registry readers against
 * values written through os::RegistryKey. The fixture points XDG_CONFIG_HOME at a scratch folder
 * before each of its tests and restores it afterwards. The last test uses no fixture and compares
 * the version and processor texts with what uname and /proc/cpuinfo report.
 */
#include "core/system_info.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

namespace fs = std::filesystem;

// The last case is the final second of a leap day in a century year; 2000 has one because 400
// divides it.
TEST(FormatDateTimeAt, WritesUtcDateAndTime) {
  struct Case {
    std::time_t when;
    const char* date;
    const char* time;
  } cases[] = {
      {1709596800 + 1, "2024-03-05", "00:00:01"},  // 5 March 2024, one second after midnight
      {0, "1970-01-01", "00:00:00"},
      {951868799, "2000-02-29", "23:59:59"},
  };
  for (const Case& c : cases) {
    std::string date, time;
    EXPECT_TRUE(FormatDateTimeAt(c.when, &date, &time));
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
}

TEST(FormatDateTime, IsNow) {
  std::string date, time, expectedDate, expectedTime;
  std::time_t before = std::time(nullptr);
  EXPECT_TRUE(FormatDateTime(&date, &time));
  std::time_t after = std::time(nullptr);
  ASSERT_TRUE(FormatDateTimeAt(after, &expectedDate, &expectedTime));
  // The clock can tick between the two reads, so the texts are compared only when both gave the
  // same second. The length checks below hold either way.
  if (before == after) {
    EXPECT_EQ(date, expectedDate);
    EXPECT_EQ(time, expectedTime);
  }
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(time.size(), 8u);
}

class RegistryReadersTest : public ::testing::Test {
 protected:
  // The registry's store and autostart folder live in the scratch folder.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string, because setenv may invalidate what getenv returned.
    if (old != nullptr) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset before is removed again, since an empty value is not the same as
    // none.
    if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

  ScratchFolder scratch_;
  std::optional<std::string> oldConfig_;
};

TEST_F(RegistryReadersTest, TextValuesUpTo259Bytes) {
  const std::wstring key = L"SOFTWARE\\Varnholt\\Test\\";
  auto writer = os::RegistryKey::Open(key, os::RegistryAccess::kWrite);
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(writer->WriteText("Fits", std::string(259, 'x')));
  ASSERT_TRUE(writer->WriteText("TooLong", std::string(260, 'x')));
  // The length 5 is needed: without it the string would end at the NUL and hold just "ab".
  ASSERT_TRUE(writer->WriteText("Nul", std::string("ab\0cd", 5)));

  EXPECT_EQ(ReadRegistryString(key, "Fits"), std::string(259, 'x'));
  EXPECT_EQ(ReadRegistryString(key, "TooLong"), "");
  EXPECT_EQ(ReadRegistryString(key, "Nul"), "ab");
  EXPECT_EQ(ReadRegistryString(key, "Missing"), "");
  EXPECT_EQ(ReadRegistryString(L"", "Fits"), "");
  EXPECT_EQ(ReadRegistryDwordText(key, "Fits"), "0");  // a text value has no 4-byte form
  EXPECT_EQ(ReadRegistryDwordText(L"SOFTWARE\\Nowhere", "X"), "0");
}

TEST(SystemInfo, WindowsVersionAndCpuNameComeFromThisMachine) {
  struct utsname names;
  ASSERT_EQ(::uname(&names), 0);
  // Parts the release text lacks become 0 or "", the same fallbacks the registry readers use.
  os::KernelVersion v = os::KernelVersionFromRelease(names.release);
  EXPECT_EQ(GetWindowsVersion(), std::to_string(v.major.value_or(0)) + "." +
                                     std::to_string(v.minor.value_or(0)) + "." +
                                     v.build.value_or(""));

  std::ifstream in("/proc/cpuinfo");
  std::string cpuinfo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(GetCpuName(), os::CpuNameFromCpuinfo(cpuinfo).value_or(""));
}

}  // namespace
