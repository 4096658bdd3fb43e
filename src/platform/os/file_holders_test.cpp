#include "platform/os/file_holders.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace os {
namespace {

namespace fs = std::filesystem;

TEST(IsPathBelowFolderTest, Table) {
  struct Case {
    const char* path;
    const char* folder;
    bool below;
  };
  const Case cases[] = {
      {"/games/v/ZELT.exe", "/games/v", true},
      {"/games/v/bin/x", "/games/v///", true},
      {"/games/v", "/games/v", false},
      {"/games/vx/ZELT.exe", "/games/v", false},
      {"/games/V/ZELT.exe", "/games/v", false},
      {"/usr/bin/sleep", "/", false},
      {"/usr/bin/sleep", "", false},
      {"", "/games/v", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.below, IsPathBelowFolder(c.path, c.folder)) << c.path << " in " << c.folder;
}

TEST(IsFileSystemRootTest, RootsAndMountPoints) {
  EXPECT_TRUE(IsFileSystemRoot("/"));
  EXPECT_TRUE(IsFileSystemRoot("/proc"));
  EXPECT_TRUE(IsFileSystemRoot("/no/such/folder"));
  EXPECT_FALSE(IsFileSystemRoot("/usr/bin"));
}

// A process started by the test that keeps `file` open on descriptor 3 and
// then runs `program` (a sleep), so the holder is that program.
class Holder {
 public:
  Holder(const std::string& program, const std::string& file) {
    const std::string script = "exec 3<\"$1\"; exec \"$0\" 60";
    std::vector<std::string> words = {"/bin/sh", "-c", script, program, file};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(0, ::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv.data(), environ));
  }
  ~Holder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  int pid() const { return pid_; }
  // Waits until the process runs `program` and holds the file.
  bool WaitUntilHolding(const std::string& file) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const FileHolder& h : ListFileHolders(file)) {
        if (h.pid == pid_ && h.name == "sleep") return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // True when the process ended by a signal; reaps it.
  bool EndedBySignal() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return false;
    pid_ = 0;
    return WIFSIGNALED(status);
  }

 private:
  pid_t pid_ = 0;
};

class FileHoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file-holders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    game_ = (dir_ / "game").string();
    file_ = game_ + "/data.bin";
    fs::create_directories(game_ + "/bin");
    std::ofstream(file_) << "data";
    // A copy of the sleep program inside the game folder: a process running
    // it counts as part of the game installation.
    fs::copy_file("/usr/bin/sleep", game_ + "/bin/sleep");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string game_;
  std::string file_;
};

TEST_F(FileHoldersTest, ListsProcessesWithTheFileOpenOrMapped) {
  EXPECT_TRUE(ListFileHolders(file_).empty());
  Holder holder("/usr/bin/sleep", file_);
  ASSERT_TRUE(holder.WaitUntilHolding(file_));
  std::vector<FileHolder> holders = ListFileHolders(file_);
  ASSERT_EQ(1u, holders.size());
  EXPECT_EQ("/usr/bin/sleep", holders[0].executablePath);
  EXPECT_TRUE(ProcessRunsInFolder(holder.pid(), "/usr/bin"));
  EXPECT_FALSE(ProcessRunsInFolder(holder.pid(), game_));

  // This process maps the file and closes its descriptor: still a holder.
  const int fd = ::open(file_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = ::mmap(nullptr, 4, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(MAP_FAILED, map);
  holders = ListFileHolders(file_);
  ::munmap(map, 4);
  ASSERT_EQ(2u, holders.size());
  bool self = false;
  for (const FileHolder& h : holders) self = self || h.pid == ::getpid();
  EXPECT_TRUE(self);
  EXPECT_TRUE(ListFileHolders(game_ + "/absent").empty());
}

TEST_F(FileHoldersTest, ShutsDownHoldersRunningFromTheFolder) {
  Holder holder(game_ + "/bin/sleep", file_);
  ASSERT_TRUE(holder.WaitUntilHolding(file_));
  EXPECT_TRUE(ProcessRunsInFolder(holder.pid(), game_ + "/"));
  std::string names = "earlier";
  EXPECT_TRUE(ShutDownFileHolders(file_, game_, &names));
  EXPECT_EQ("earlier, sleep", names);
  EXPECT_TRUE(holder.EndedBySignal());
}

// Holders that may not be shut down: a program from elsewhere, this process
// itself, and any holder when the folder is a file-system root.
TEST_F(FileHoldersTest, LeavesOtherHoldersRunning) {
  {
    Holder holder("/usr/bin/sleep", file_);
    ASSERT_TRUE(holder.WaitUntilHolding(file_));
    std::string names;
    EXPECT_FALSE(ShutDownFileHolders(file_, game_, &names));
    EXPECT_EQ("sleep", names);
    EXPECT_FALSE(ShutDownFileHolders(file_, "/", &names));
    EXPECT_EQ(0, ::kill(holder.pid(), 0));
  }
  {
    Holder holder(game_ + "/bin/sleep", file_);
    ASSERT_TRUE(holder.WaitUntilHolding(file_));
    const int fd = ::open(file_.c_str(), O_RDONLY);
    std::string names;
    EXPECT_FALSE(ShutDownFileHolders(file_, game_, &names));
    ::close(fd);
    EXPECT_NE(std::string::npos, names.find("sleep")) << names;
    EXPECT_NE(names, "sleep");
    EXPECT_EQ(0, ::kill(holder.pid(), 0));
  }
  std::string names;
  EXPECT_FALSE(ShutDownFileHolders(file_, game_, &names));
  EXPECT_EQ("", names);
}

}  // namespace
}  // namespace os
