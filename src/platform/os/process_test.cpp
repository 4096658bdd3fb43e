/*
 * Runs the command-line splitter on a table of texts and the process starter on real children.
 * Since a start hands back only a pid or an error, the fixture supplies a shell script that
 * records what the child received, and a polling reader that waits for that record. Tests that use
 * the script therefore start it first, then compare the recorded folder and arguments with what
 * was passed in.
 */
#include "platform/os/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace os {
namespace {

namespace fs = std::filesystem;

TEST(SplitCommandLineTest, Table) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Typed without C++ escapes, the entry expecting a\b c is a\\"b c": two backslashes give one,
  // and the quote after them opens a group that keeps the blank.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a", {"a"}},
      {"  a   b\tc  ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unclosed blank", {"unclosed blank"}},
      {"C:\\Games\\x", {"C:\\Games\\x"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"-replace ./update/launcher.exe ./launcher.exe", {"-replace", "./update/launcher.exe", "./launcher.exe"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.words, SplitCommandLine(c.line)) << c.line;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and pid keep parallel runs apart.
    dir_ = fs::path(::testing::TempDir()) /
           ("process_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A script that writes its working folder and its arguments, one per line
  // in brackets, to the file its first argument names.
  std::string WriteRecorder() {
    fs::path script = dir_ / "record.sh";
    // The record is built under a .part name and then renamed, so it is complete once WaitForFile
    // sees it exist.
    std::ofstream(script) << "#!/bin/sh\nout=\"$1\"; shift\n"
                             "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } "
                             "> \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  // Gives up after 1000 waits of 10 ms, about ten seconds, and then returns an empty text, so the
  // comparison fails instead of hanging.
  static std::string WaitForFile(const fs::path& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(ProcessTest, RunsWithArgumentsInWorkingFolder) {
  const std::string script = WriteRecorder();
  const fs::path out = dir_ / "out.txt";
  int pid = 0;
  ASSERT_EQ(0, StartDetachedProcess(script, {out.string(), "one", "two three", ""},
                                    (dir_ / "work").string(), &pid));
  EXPECT_GT(pid, 0);
  EXPECT_EQ(fs::canonical(dir_ / "work").string() + "\n[one]\n[two three]\n[]\n",
            WaitForFile(out));
}

TEST_F(ProcessTest, RelativeProgramIsFoundBesideTheCaller) {
  const std::string script = WriteRecorder();
  const fs::path out = dir_ / "out.txt";
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  // The work folder holds no record.sh, so a lookup made after the folder change would fail.
  int err = StartDetachedProcess("./record.sh", {out.string()}, "work", nullptr);
  int bare = StartDetachedProcess("record.sh", {(dir_ / "bare.txt").string()}, "", nullptr);
  // Restored before the assertions, since a failed ASSERT leaves the test at once and the current
  // folder belongs to the whole process.
  fs::current_path(before);
  ASSERT_EQ(0, err);
  ASSERT_EQ(0, bare);
  EXPECT_EQ(fs::canonical(dir_ / "work").string() + "\n", WaitForFile(out));
  EXPECT_EQ(fs::canonical(dir_).string() + "\n", WaitForFile(dir_ / "bare.txt"));
}

TEST_F(ProcessTest, NoZombieStays) {
  int pid = 0;
  ASSERT_EQ(0, StartDetachedProcess("/bin/true", {}, "", &pid));
  // kill(pid, 0) succeeds on a zombie; ESRCH means the child was reaped.
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = ::kill(pid, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(ProcessTest, StartFailuresAreReported) {
  EXPECT_EQ(ENOENT, StartDetachedProcess((dir_ / "missing").string(), {}, "", nullptr));
  // The program exists here, so the error can come only from the folder.
  EXPECT_EQ(ENOENT, StartDetachedProcess("/bin/true", {}, (dir_ / "no_folder").string(), nullptr));
  EXPECT_EQ(EINVAL, StartDetachedProcess("", {}, "", nullptr));
  EXPECT_NE(0, StartDetachedProcess("no_such_program_anywhere_x", {}, "", nullptr));
}

}  // namespace
}  // namespace os
