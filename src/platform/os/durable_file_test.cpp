/*
 * Exercises the durable writer on real files in a temporary folder: content and permission bits
 * after a replacement, and what is left after a failed, abandoned or killed write. Each case also
 * compares the folder's list of names, since a leftover temporary file would show only there. The
 * cases with a killed and with a second writer fork a child, so that the lock and the unfinished
 * file belong to another process; its exit status and two pipes tell the parent how far it got.
 */
#include "platform/os/durable_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/temp_folder_for_tests.h"

namespace os {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static void Write(const std::string& path, const std::string& bytes) { TempFolderForTests::Write(path, bytes); }
  static std::string Read(const std::string& path) { return TempFolderForTests::Read(path); }
  std::vector<std::string> Names() const { return folder_.Names(); }
  // Keeps the permission bits and drops the file type. A file that cannot be examined gives 0,
  // which differs from the 0751 expected below.
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  TempFolderForTests folder_{"durable-file"};
};

TEST_F(DurableFileTest, WritesNewFilesAndReplacedFilesKeepTheirPermissions) {
  // The umask can only be read by setting it, so it is put back at once. With a umask of 022 the
  // new file must have 0666 less 022, that is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(0, WriteFileDurably(Path("new.json"), "{}"));
  EXPECT_EQ("{}", Read(Path("new.json")));
  EXPECT_EQ(0666u & ~mask, ModeOf(Path("new.json")));

  Write(Path("kept.json"), "old");
  // Creation with 0666 less the umask never gives execute bits, so 0751 after the write can only
  // come from the old file.
  ASSERT_EQ(0, ::chmod(Path("kept.json").c_str(), 0751));
  ASSERT_EQ(0, WriteFileDurably(Path("kept.json"), std::string(300000, 'x')));
  EXPECT_EQ(std::string(300000, 'x'), Read(Path("kept.json")));
  EXPECT_EQ(0751u, ModeOf(Path("kept.json")));

  // Empty content is a replacement like any other: the 300000 bytes must be gone afterwards.
  ASSERT_EQ(0, WriteFileDurably(Path("kept.json"), ""));
  EXPECT_EQ("", Read(Path("kept.json")));
  EXPECT_EQ((std::vector<std::string>{"kept.json", "new.json"}), Names());
}

TEST_F(DurableFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  // rename(2) does not put a file over a folder, so this write cannot succeed even for root, whom
  // permission bits would not stop.
  fs::create_directories(Path("map.txt/held"));
  EXPECT_NE(0, WriteFileDurably(Path("map.txt"), "new"));
  EXPECT_TRUE(fs::is_directory(Path("map.txt/held")));
  EXPECT_EQ(ENOENT, WriteFileDurably(Path("missing/map.txt"), "new"));
  EXPECT_EQ(ENOENT, WriteFileDurably("", "new"));

  // Abandoned on purpose, or by going out of scope before the commit.
  Write(Path("save.json"), "old");
  {
    DurableFile file;
    ASSERT_EQ(0, file.Begin(Path("save.json")));
    ASSERT_EQ(0, file.Write("new", 3));
    // Shows that there was a temporary file to remove; without it the list of names below would
    // prove nothing.
    EXPECT_TRUE(fs::exists(Path("save.json.tmp~")));
  }
  EXPECT_EQ("old", Read(Path("save.json")));
  EXPECT_EQ((std::vector<std::string>{"map.txt", "save.json"}), Names());
}

// The write is killed after part of the content: the target keeps its old
// content, and the next write of it leaves no trace of the killed one.
TEST_F(DurableFileTest, TheNextWriteRemovesWhatAKilledWriteLeftBehind) {
  Write(Path("apply_list.txt"), "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL lets no destructor run, so the temporary file stays, while the kernel closes the
    // child's descriptors and thereby drops its lock.
    DurableFile file;
    if (file.Begin(Path("apply_list.txt")) == 0) file.Write("half of th", 10);
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ("old", Read(Path("apply_list.txt")));
  // The leftover must be there before the next write, or that write would have nothing to clean
  // up.
  ASSERT_EQ("half of th", Read(Path("apply_list.txt.tmp~")));

  ASSERT_EQ(0, WriteFileDurably(Path("apply_list.txt"), "new"));
  EXPECT_EQ("new", Read(Path("apply_list.txt")));
  EXPECT_EQ((std::vector<std::string>{"apply_list.txt"}), Names());
}

// Another process is writing the same file: its temporary file is not a
// leftover. The second writer waits; both writes succeed, the later wins.
TEST_F(DurableFileTest, ASecondWriterWaitsForTheFirstInsteadOfTakingItsFile) {
  // The child sends a byte through begun when its temporary file is written, then waits on commit
  // before it renames. The parent thus acts while the first write is surely in progress.
  int begun[2], commit[2];
  ASSERT_EQ(0, ::pipe(begun));
  ASSERT_EQ(0, ::pipe(commit));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DurableFile file;
    int error = file.Begin(Path("Log.json"));
    if (error == 0) error = file.Write("first", 5);
    char byte = 1;
    // The byte goes out even after a failed Begin or Write, so that the parent does not hang; the
    // error shows in the exit status, 1 for the write and 2 for a pipe.
    if (::write(begun[1], &byte, 1) != 1 || ::read(commit[0], &byte, 1) != 1) ::_exit(2);
    if (error == 0) error = file.Commit();
    ::_exit(error == 0 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(1, ::read(begun[0], &byte, 1));
  // The child still holds its lock, so this call must leave the file where it is.
  RemoveStaleDurableTemp(Path("Log.json"));
  EXPECT_EQ("first", Read(Path("Log.json.tmp~")));

  int secondResult = -1;
  // The second write blocks until the child has finished, so it needs its own thread; this one has
  // to go on and release the child.
  std::thread second([&] { secondResult = WriteFileDurably(Path("Log.json"), "second"); });
  // Time for the second writer to reach the first one's file and wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(1, ::write(commit[1], &byte, 1));
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  second.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first write was broken";
  EXPECT_EQ(0, secondResult);
  EXPECT_EQ("second", Read(Path("Log.json")));
  EXPECT_EQ((std::vector<std::string>{"Log.json"}), Names());
  for (int fd : {begun[0], begun[1], commit[0], commit[1]}) ::close(fd);
}

// Opening the temporary name through the link would put the new content into victim, a file
// unrelated to the target.
TEST_F(DurableFileTest, ALinkUnderTheTemporaryNameIsNotFollowed) {
  Write(Path("victim"), "not ours");
  ASSERT_EQ(0, ::symlink(Path("victim").c_str(), Path("EnvConfig.json.tmp~").c_str()));
  ASSERT_EQ(0, WriteFileDurably(Path("EnvConfig.json"), "{}"));
  EXPECT_EQ("{}", Read(Path("EnvConfig.json")));
  EXPECT_EQ("not ours", Read(Path("victim")));
  EXPECT_EQ((std::vector<std::string>{"EnvConfig.json", "victim"}), Names());
}

}  // namespace
}  // namespace os
