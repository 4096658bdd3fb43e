/*
 * Checks the disk queries against the real file system: a scratch folder made afresh for each
 * test, plus /proc and the root. Expected sizes come from statvfs at run time, so no machine's
 * figures are built in.
 */
#include "platform/os/disk_space.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace os {
namespace {

namespace fs = std::filesystem;

class DiskSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep runs side by side out of each other's folders.
    dir_ = fs::path(::testing::TempDir()) /
           ("disk_space_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DiskSpaceTest, NearestExistingPath) {
  const std::string d = dir_.string();
  std::ofstream(dir_ / "file.txt") << "x";
  EXPECT_EQ(d, NearestExistingPath(d));
  EXPECT_EQ(d + "/file.txt", NearestExistingPath(d + "/file.txt"));
  // The trailing slash goes first, then "deeper", then "missing", which leaves the scratch folder.
  EXPECT_EQ(d, NearestExistingPath(d + "/missing/deeper/"));
  EXPECT_EQ("/", NearestExistingPath("/no_such_folder_here/x"));
  EXPECT_EQ(".", NearestExistingPath("no_such_folder_here/x"));
  EXPECT_EQ("", NearestExistingPath(""));
}

TEST_F(DiskSpaceTest, SpaceOfMissingPathIsThatOfItsParent) {
  struct statvfs vfs;
  ASSERT_EQ(0, ::statvfs(dir_.c_str(), &vfs));
  uint64_t total = 0, available = 0;
  ASSERT_TRUE(GetDiskSpace((dir_ / "not/yet/made").string(), &total, &available));
  EXPECT_EQ(static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize, total);
  EXPECT_GT(total, 0u);
  // Free space may change between the two calls, so it is only bounded, not compared.
  EXPECT_LE(available, total);
}

TEST_F(DiskSpaceTest, EmptyPathFailsUntouched) {
  // Starting values other than zero also reveal an output that was merely cleared.
  uint64_t total = 7, available = 9;
  EXPECT_FALSE(GetDiskSpace("", &total, &available));
  EXPECT_EQ(7u, total);
  EXPECT_EQ(9u, available);
}

TEST_F(DiskSpaceTest, MountPoint) {
  EXPECT_EQ("/", MountPointOf("/"));
  EXPECT_EQ("/proc", MountPointOf("/proc"));
  EXPECT_EQ("/proc", MountPointOf("/proc/self/status"));
  EXPECT_EQ("/proc", MountPointOf("/proc/no_such_entry/x"));
  EXPECT_EQ("", MountPointOf(""));
  // A scratch folder lies below its mount point, links resolved.
  std::string mount = MountPointOf((dir_ / "missing").string());
  std::string real = fs::canonical(dir_).string();
  ASSERT_FALSE(mount.empty());
  // The added slash stops a mount at /home from matching /home2; the root already ends in one.
  EXPECT_EQ(0u, real.rfind(mount == "/" ? "/" : mount + "/", 0)) << mount << " " << real;
}

}  // namespace
}  // namespace os
