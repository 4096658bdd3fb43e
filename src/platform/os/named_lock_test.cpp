/*
 * Exercises the named locks on real files and real processes, since what they promise depends on
 * how the kernel treats an open, locked file. The fixture redirects the runtime folder through the
 * environment, so the real lock names used here do not meet those of a running launcher or game.
 * Contention is mostly played by several lock objects in one process, which works because each
 * acquire opens the file anew and flock belongs to that open file. Child processes come in where a
 * kill or an exec matters. The environment is shared by the whole process, so these tests must not
 * run on parallel threads.
 */
#include "platform/os/named_lock.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

extern char** environ;

namespace os {
namespace {

// Points $XDG_RUNTIME_DIR at a fresh 0700 folder for the test.
class NamedLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion, because TearDown runs even when SetUp fails and would
    // otherwise unset the caller's value.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_ = v;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/named-lock-XXXXXX";
    // mkdtemp writes the final name into the buffer and creates the folder with mode 0700, which
    // the lock code demands.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    // A test that stops halfway may leave other mode bits behind. The error_code overloads keep
    // cleanup from throwing.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  bool LockFileExists(const std::string& name) const {
    return std::filesystem::exists(folder_ + "/" + name + ".lock");
  }

  std::string folder_;
  std::optional<std::string> saved_;
};

TEST_F(NamedLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  NamedLock first;
  ASSERT_EQ(first.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kAcquired);
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(LockFileExists("_VHT_LAUNCHER_VN"));
  EXPECT_TRUE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));

  NamedLock second;
  EXPECT_EQ(second.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  // Another name is another lock.
  NamedLock other;
  EXPECT_EQ(other.TryAcquire("_Zelt_Instance_"), NamedLockStatus::kAcquired);

  first.Release();
  EXPECT_FALSE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));
  EXPECT_EQ(second.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kAcquired);
}

TEST_F(NamedLockTest, LockEndsWithTheObjectAndFollowsAMove) {
  {
    NamedLock lock;
    ASSERT_EQ(lock.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kAcquired);
    // The move leaves -1 in the source, so only one of the two destructors closes the descriptor.
    NamedLock moved = std::move(lock);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(moved.held());
    EXPECT_TRUE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));
  }
  EXPECT_FALSE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));
}

TEST_F(NamedLockTest, ProbingNeverCreatesTheLockFile) {
  EXPECT_FALSE(IsNamedLockHeld("_Zelt_Instance_"));
  EXPECT_FALSE(LockFileExists("_Zelt_Instance_"));
}

TEST_F(NamedLockTest, AKilledHolderLeavesTheLockFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child locks after the fork. A lock taken before it would be shared with the parent and
  // survive the child's death.
  if (child == 0) {
    close(ready[0]);
    NamedLock lock;
    char status = lock.TryAcquire("_VHT_LAUNCHER_VN") == NamedLockStatus::kAcquired ? '1' : '0';
    if (write(ready[1], &status, 1) != 1) _exit(1);
    for (int i = 0; i < 60; ++i) sleep(1);  // bounded: the parent kills it long before
    // _exit skips destructors and the fixture's TearDown, which would delete the folder the parent
    // still uses.
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early gives end of file, so the read
  // returns 0 and the test fails instead of hanging.
  close(ready[1]);
  pollfd watched{ready[0], POLLIN, 0};
  char status = 0;
  ASSERT_EQ(poll(&watched, 1, 10000), 1);
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  close(ready[0]);
  ASSERT_EQ(status, '1');

  NamedLock mine;
  EXPECT_EQ(mine.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kHeldElsewhere);
  EXPECT_TRUE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));

  kill(child, SIGKILL);
  int waitStatus = 0;
  // Reaping first ensures the child's descriptors are closed before the lock is probed.
  ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
  EXPECT_TRUE(WIFSIGNALED(waitStatus));

  EXPECT_FALSE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));
  EXPECT_EQ(mine.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kAcquired);
}

TEST_F(NamedLockTest, AStartedProgramDoesNotInheritTheLock) {
  NamedLock lock;
  ASSERT_EQ(lock.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kAcquired);
  pid_t child = -1;
  char sleepProgram[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleepProgram, seconds, nullptr};
  // Spawned while the lock is held. An inherited descriptor would keep the flock alive after
  // Release, for as long as the sleep runs.
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);

  lock.Release();
  EXPECT_FALSE(IsNamedLockHeld("_VHT_LAUNCHER_VN"));
  NamedLock again;
  EXPECT_EQ(again.TryAcquire("_VHT_LAUNCHER_VN"), NamedLockStatus::kAcquired);

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(NamedLockTest, NamesThatCouldLeaveTheFolderAreRefused) {
  for (const char* name : {"", ".", "..", "../x", "a/b", ".hidden", "with space", "semi;colon"}) {
    EXPECT_FALSE(IsValidLockName(name)) << name;
    NamedLock lock;
    EXPECT_EQ(lock.TryAcquire(name), NamedLockStatus::kError) << name;
    EXPECT_FALSE(IsNamedLockHeld(name));
  }
  EXPECT_TRUE(IsValidLockName("_Zelt_Instance_"));
  EXPECT_TRUE(IsValidLockName("a-b.c_9"));
  // One character over the limit of 200.
  EXPECT_FALSE(IsValidLockName(std::string(201, 'a')));
}

TEST_F(NamedLockTest, TheRuntimeFolderIsUsedOnlyWhenPrivate) {
  ASSERT_EQ(NamedLockFolder(), folder_);
  const std::string fallback = "/tmp/varnholt-" + std::to_string(geteuid());

  // Open to others: not used.
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  std::optional<std::string> used = NamedLockFolder();
  // No folder at all is also a valid outcome, as the fallback may itself be refused.
  if (used) {
    EXPECT_EQ(*used, fallback);
  }
  // Private again, so that the next case can be refused only for being a link.
  ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);

  // A symbolic link to a private folder: not used either.
  std::string link = folder_ + "-link";
  ASSERT_EQ(symlink(folder_.c_str(), link.c_str()), 0);
  setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
  used = NamedLockFolder();
  if (used) {
    EXPECT_EQ(*used, fallback);
  }
  // The link lies beside the test folder, where TearDown does not reach.
  unlink(link.c_str());

  // Relative: not used.
  setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
  used = NamedLockFolder();
  if (used) {
    EXPECT_EQ(*used, fallback);
  }
}

TEST_F(NamedLockTest, TheFallbackFolderIsPrivateAndWorks) {
  unsetenv("XDG_RUNTIME_DIR");
  std::optional<std::string> used = NamedLockFolder();
  const std::string fallback = "/tmp/varnholt-" + std::to_string(geteuid());
  struct stat info;
  // lstat examines a link itself, matching the refusal to follow one.
  if (!used) {
    // Only acceptable when someone else's entry blocks the name.
    ASSERT_EQ(lstat(fallback.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0);
    return;
  }
  EXPECT_EQ(*used, fallback);
  ASSERT_EQ(lstat(fallback.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 077, 0u);

  // A per-process name keeps parallel test runs apart.
  std::string name = "named_lock_test_" + std::to_string(getpid());
  {
    NamedLock lock;
    EXPECT_EQ(lock.TryAcquire(name), NamedLockStatus::kAcquired);
    EXPECT_TRUE(IsNamedLockHeld(name));
  }
  // Removal cannot race here, since no other process uses this name.
  unlink((fallback + "/" + name + ".lock").c_str());
}

}  // namespace
}  // namespace os
