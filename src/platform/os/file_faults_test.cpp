/*
 * Checks moving, copying and opening on real files, with failures from two sources: the hook, for
 * errors that are hard to provoke, and a file-size limit in a child process, for a write that
 * really stops midway. Failed moves and copies are judged by the number they return and by what
 * the files hold afterwards. The count of folder entries reveals a temporary file that stayed
 * behind.
 */
#include "platform/os/file_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/temp_folder_for_tests.h"

namespace os {
namespace {

namespace fs = std::filesystem;

class FileFaultsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static void Write(const std::string& path, const std::string& bytes) { TempFolderForTests::Write(path, bytes); }
  static std::string Read(const std::string& path) { return TempFolderForTests::Read(path); }
  size_t EntryCount() const { return folder_.Names().size(); }

  TempFolderForTests folder_{"file-faults"};
};

TEST_F(FileFaultsTest, MoveAndCopyReplaceTheTarget) {
  Write(Path("new"), "new content");
  Write(Path("old"), "old");
  // Only the source gets 0750, so finding it on old after the copy shows that the bits came from
  // the source and not from the replaced file.
  ASSERT_EQ(0, ::chmod(Path("new").c_str(), 0750));
  EXPECT_EQ(0, CopyFileReplacing(Path("new"), Path("old")));
  EXPECT_EQ("new content", Read(Path("old")));
  EXPECT_EQ("new content", Read(Path("new")));
  struct stat st;
  ASSERT_EQ(0, ::stat(Path("old").c_str(), &st));
  EXPECT_EQ(0750u, st.st_mode & 07777);
  // The two entries are new and old; a third would be a temporary file.
  EXPECT_EQ(2u, EntryCount());

  Write(Path("other"), "moved");
  EXPECT_EQ(0, MoveFileReplacing(Path("other"), Path("old")));
  EXPECT_EQ("moved", Read(Path("old")));
  EXPECT_FALSE(fs::exists(Path("other")));
}

TEST_F(FileFaultsTest, ACopyOrMoveRemovesWhatAKilledCopyLeftBehind) {
  Write(Path("a.bin"), "new");
  Write(Path("b.bin"), "old");
  Write(Path("b.bin.tmp~"), "half of an earlier copy");
  // This name ends in the other one, so a cleanup that matched by suffix would wrongly take it
  // along.
  Write(Path("bb.bin.tmp~"), "kept: another target's");
  ASSERT_EQ(CopyFileReplacing(Path("a.bin"), Path("b.bin")), 0);
  EXPECT_EQ(Read(Path("b.bin")), "new");
  EXPECT_FALSE(fs::exists(Path("b.bin.tmp~")));
  EXPECT_TRUE(fs::exists(Path("bb.bin.tmp~")));

  // A later run moves the file in instead of copying it.
  Write(Path("c.bin"), "moved");
  // bb.bin does not exist yet: the cleanup must depend on the leftover alone, not on an old target
  // being replaced.
  ASSERT_EQ(MoveFileReplacing(Path("c.bin"), Path("bb.bin")), 0);
  EXPECT_EQ(Read(Path("bb.bin")), "moved");
  EXPECT_FALSE(fs::exists(Path("bb.bin.tmp~")));
}

TEST_F(FileFaultsTest, MissingSourceLeavesTheTarget) {
  Write(Path("old"), "old");
  // Both report ENOENT as 2. The copy meets it when it opens the source, before a temporary file
  // is begun; the move gets it from rename.
  EXPECT_EQ(2, CopyFileReplacing(Path("absent"), Path("old")));
  EXPECT_EQ(2, MoveFileReplacing(Path("absent"), Path("old")));
  EXPECT_EQ("old", Read(Path("old")));
  EXPECT_EQ(1u, EntryCount());
}

// Every fault the apply step must handle, for each operation: the Windows
// number it reports, and both files as they were.
TEST_F(FileFaultsTest, InjectedFaultsGiveTheirWindowsNumbers) {
  struct Case {
    int errnoValue;
    int moveError;
    int copyError;
  };
  // Each row holds the errno, then the number expected from a move and from a copy. EXDEV must
  // give 17 for both, not the 31 of the general table.
  const Case cases[] = {
      {EBUSY, kErrorSharingViolation, kErrorSharingViolation}, {EDEADLK, kErrorLockViolation, kErrorLockViolation}, {EACCES, 5, 5}, {ENOSPC, 112, 112}, {EXDEV, kErrorNotSameDevice, 17},
  };
  Write(Path("new"), "new");
  Write(Path("old"), "old");
  for (const Case& c : cases) {
    for (FileOperation op : {FileOperation::kMove, FileOperation::kCopy}) {
      // Declared before faults and so destroyed after it: the hook writes to this string through a
      // reference.
      std::string seen;
      // Faults only the operation under test. A new object is made for each turn, and the old one
      // has removed its hook before the next is installed.
      ScopedFileFaultsForTesting faults([&](FileOperation asked, const std::string& path) {
        if (asked != op) return 0;
        seen = path;
        return c.errnoValue;
      });
      const int error = op == FileOperation::kMove ? MoveFileReplacing(Path("new"), Path("old"))
                                                   : CopyFileReplacing(Path("new"), Path("old"));
      EXPECT_EQ(op == FileOperation::kMove ? c.moveError : c.copyError, error) << c.errnoValue;
      // The hook must be given the target's path, not the source's.
      EXPECT_EQ(Path("old"), seen);
      EXPECT_EQ("new", Read(Path("new")));
      EXPECT_EQ("old", Read(Path("old")));
    }
  }
  EXPECT_EQ(2u, EntryCount());
}

TEST_F(FileFaultsTest, OpenFaultsFailTheOpenAndTheCopyReadingIt) {
  Write(Path("file"), "x");
  {
    ScopedFileFaultsForTesting faults([&](FileOperation op, const std::string& path) {
      return op == FileOperation::kOpen && path == Path("file") ? EBUSY : 0;
    });
    // Cleared so that the EBUSY checked below can only come from OpenFile.
    errno = 0;
    EXPECT_EQ(-1, OpenFile(Path("file"), O_RDONLY));
    EXPECT_EQ(EBUSY, errno);
    // The hook lets kCopy on the target pass with 0 and then fails kOpen on the source; EBUSY
    // comes out as 32.
    EXPECT_EQ(32, CopyFileReplacing(Path("file"), Path("copy")));
    EXPECT_FALSE(fs::exists(Path("copy")));
  }
  // The hook went with the block above, so the same open must now succeed.
  const int fd = OpenFile(Path("file"), O_RDONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

// A disk that fills up in the middle of a copy: the old target keeps its
// content and no partial file stays. The file-size limit makes the writes
// fail for real (EFBIG, reported as a full disk); it is set in a child so
// that the test process keeps its own limits.
TEST_F(FileFaultsTest, CopyThatRunsOutOfSpaceKeepsTheOldFile) {
  Write(Path("new"), std::string(256 * 1024, 'n'));
  Write(Path("old"), "old content");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit of 64 KiB is a quarter of the 256 KiB source, so the write fails with part of the
    // content already in the temporary file. SIGXFSZ is ignored because it would otherwise end the
    // child before write could return EFBIG.
    struct rlimit limit = {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(CopyFileReplacing(Path("new"), Path("old")));
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status carries only the low 8 bits of the result, which is enough for 112.
  EXPECT_EQ(112, WEXITSTATUS(status));
  EXPECT_EQ("old content", Read(Path("old")));
  EXPECT_EQ(2u, EntryCount());
}

}  // namespace
}  // namespace os
