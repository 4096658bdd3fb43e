/*
 * Runs the file helpers against real files, links, permissions and child processes. The fixture
 * gives each test an empty folder of its own, and the tests build their input there, call a helper
 * and look at what is on disk afterwards. Relative paths are tried through InFolder, which changes
 * the current folder for the length of a call. Two tests go further down: one lowers the file size
 * limit to make a write fail halfway, the other traces system calls to check the order of flush
 * and rename. Programs are started for real and report back through a file that the test waits
 * for.
 */
#include "util/file_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"

namespace {

namespace fs = std::filesystem;

// Owns the folder dir_, which exists and is empty when a test body starts and is removed after it.
// The static helpers take full paths; Path and Write take names relative to dir_.
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and the process id keep tests that run at the same time in separate processes
    // out of each other's folders.
    dir_ = fs::path(::testing::TempDir()) /
           ("file_util_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // A killed run may have left a folder of the same name, since process ids are reused.
    RemoveAll(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { RemoveAll(dir_); }

  // Owner access is given back first, because a folder without write access would keep its entries
  // from being removed. The loop body runs before the iterator steps into a folder, so a locked
  // folder is opened up in time. Links are skipped because fs::permissions would change their
  // targets. A missing folder simply gives an empty loop.
  static void RemoveAll(const fs::path& path) {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(path, ignored))
      if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Parent folders are made on the way, so Write("cef/locales/deeper/x.bin", "x") is enough to
  // build the whole branch.
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened also reads as "", so an expected "" does not prove that the file
  // exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Lists the top level only, sorted because the file system's order is not fixed. Comparing the
  // full list also reveals temporary files left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Runs `body` with the current folder set to `folder`, then restores it.
template <typename Body>
void InFolder(const fs::path& folder, Body body) {
  // The current folder belongs to the whole process, so it has to be put back for the tests that
  // follow. Callers carry results out in a variable and check them after the call.
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  body();
  fs::current_path(before);
}

// An item that is not in the list gives the list's size, which would compare as last; check that
// the items are present before comparing positions.
size_t IndexOf(const std::vector<std::string>& list, const std::string& item) {
  return static_cast<size_t>(std::find(list.begin(), list.end(), item) - list.begin());
}

TEST_F(FileUtilTest, ListFilesRecursiveOrderAndPaths) {
  Write("cef/a.dll", "a");
  Write("cef/b.dll", "b");
  Write("cef/locales/de.pak", "d");
  Write("cef/locales/deeper/x.bin", "x");
  Write("cef/swiftshader/y.dll", "y");
  // The entry already in the list must survive and is counted: 1 old entry plus 5 files gives 6.
  std::vector<std::string> files = {"kept"};
  int count = 0;
  // The backslash path must come back normalised, so the results start with "./cef/".
  InFolder(dir_, [&] { count = ListFilesRecursive(".\\cef", &files, {}); });
  ASSERT_EQ(6, count);
  EXPECT_EQ("kept", files[0]);
  std::vector<std::string> sorted(files.begin() + 1, files.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ((std::vector<std::string>{"./cef/a.dll", "./cef/b.dll", "./cef/locales/de.pak",
                                      "./cef/locales/deeper/x.bin", "./cef/swiftshader/y.dll"}),
            sorted);
  // A folder's own files come before any file of its subfolders.
  EXPECT_LT(IndexOf(files, "./cef/a.dll"), IndexOf(files, "./cef/locales/de.pak"));
  EXPECT_LT(IndexOf(files, "./cef/b.dll"), IndexOf(files, "./cef/swiftshader/y.dll"));
  EXPECT_LT(IndexOf(files, "./cef/locales/de.pak"), IndexOf(files, "./cef/locales/deeper/x.bin"));
}

TEST_F(FileUtilTest, ListFilesRecursiveExclusionsAreExactAtAnyDepth) {
  Write("game/save/a", "");
  Write("game/Save/b", "");
  Write("game/sub/save/c", "");
  Write("game/sub/saves/d", "");
  Write("game/update/e", "");
  std::vector<std::string> files;
  // Of the five files, those under "save", "sub/save" and "update" are dropped. "Save" differs in
  // case and "saves" is longer, so these two are entered.
  ASSERT_EQ(2, ListFilesRecursive(Path("game"), &files, {"save", "update"}));
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{Path("game/Save/b"), Path("game/sub/saves/d")}), files);
}

TEST_F(FileUtilTest, ListFilesRecursiveMissingFolder) {
  std::vector<std::string> files = {"kept"};
  EXPECT_EQ(-1, ListFilesRecursive(Path("missing"), &files, {}));
  EXPECT_EQ(std::vector<std::string>{"kept"}, files);
}

TEST_F(FileUtilTest, ListFilesRecursiveListsLinksWithoutFollowing) {
  Write("root/sub/file", "f");
  // The link points back to a folder above itself, so a listing that followed links would go round
  // in it.
  fs::create_directory_symlink(dir_ / "root", dir_ / "root/sub/loop");
  fs::create_symlink(dir_ / "root/sub/file", dir_ / "root/link");
  std::vector<std::string> files;
  // The three entries are the real file and the two links; the link to a folder counts as a file.
  ASSERT_EQ(3, ListFilesRecursive(Path("root"), &files, {}));
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{Path("root/link"), Path("root/sub/file"), Path("root/sub/loop")}), files);
}

TEST_F(FileUtilTest, ListSubfolders) {
  Write("v/1_0_1/a", "");
  Write("v/1_0_2/b", "");
  Write("v/file", "");
  fs::create_directory_symlink(dir_ / "v/1_0_1", dir_ / "v/link");
  std::vector<std::string> names = {"stale"};
  // Only real folders count: the plain file and the link to a folder are left out, and the old
  // content of the list is replaced.
  ASSERT_EQ(2, ListSubfolders(Path("v"), &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"1_0_1", "1_0_2"}), names);
  // The list is cleared before the folder is opened, so a failure leaves it empty, unlike
  // ListFilesRecursive, which keeps what was there.
  EXPECT_EQ(-1, ListSubfolders(Path("missing"), &names));
  EXPECT_TRUE(names.empty());
}

TEST_F(FileUtilTest, DirTreePrefixes) {
  struct Case {
    const char* path;
    std::vector<std::string> prefixes;
  };
  // The search for separators starts at the second character, so the root itself is never asked
  // for: "/abs/x" becomes "/abs/x/", with separators at 4 and 6, giving "/abs/" and "/abs/x/". For
  // "./" the only prefix found is the one that is skipped.
  const Case cases[] = {
      {".\\update\\predownload\\1_0_1",
       {"./update/", "./update/predownload/", "./update/predownload/1_0_1/"}},
      {"./update/", {"./update/"}},
      {"/abs/x", {"/abs/", "/abs/x/"}},
      {"a", {"a/"}},
      {"./", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.prefixes, DirTreePrefixes(c.path)) << c.path;
}

TEST_F(FileUtilTest, CreateDirTree) {
  bool made = false;
  InFolder(dir_, [&] { made = CreateDirTree(".\\update\\predownload\\1_0_1"); });
  EXPECT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(dir_ / "update/predownload/1_0_1"));
  EXPECT_TRUE(CreateDirTree(Path("update")));  // already there
  EXPECT_TRUE(CreateDirTreeW(os::Utf8ToWide(Path("Spiel \u00e4/x"))));
  EXPECT_TRUE(fs::is_directory(dir_ / "Spiel \u00e4/x"));
  // Blocked by a file: still true, nothing made below it.
  Write("file", "");
  // The return value says only that the path was not empty; a caller that needs to know whether
  // the folder exists must use MakeDirTree.
  EXPECT_TRUE(CreateDirTree(Path("file/sub")));
  EXPECT_FALSE(fs::exists(dir_ / "file/sub"));
}

TEST_F(FileUtilTest, CreateDirTreeOfTheEmptyPathMakesNothing) {
  // Starting from true shows that the false comes from the call. Running inside dir_ makes any
  // folder created by mistake show up in Entries.
  bool made = true;
  InFolder(dir_, [&] { made = CreateDirTree(""); });
  EXPECT_FALSE(made);
  EXPECT_FALSE(CreateDirTreeW(L""));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(FileUtilTest, DeleteDirTreeRemovesEverythingButLinkTargets) {
  Write("outside/keep.txt", "k");
  Write("outside_file.txt", "o");
  Write("tree/a.txt", "a");
  Write("tree/readonly.txt", "r");
  Write("tree/sub/deep/b.txt", "b");
  Write("tree/locked/c.txt", "c");
  fs::permissions(dir_ / "tree/readonly.txt", fs::perms::owner_read);
  // Without write access to the folder, removing c.txt would fail; the delete must add that access
  // first. For the read-only file above, the access of its folder is what counts.
  fs::permissions(dir_ / "tree/locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/sub/to_folder");
  fs::create_symlink(dir_ / "outside_file.txt", dir_ / "tree/to_file");
  // The trailing backslash checks that the path is normalised before it is looked up.
  DeleteDirTree(Path("tree") + "\\");
  // symlink_status looks at the path itself, so even a link with a missing target would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "tree")));
  EXPECT_EQ("k", Read(Path("outside/keep.txt")));
  EXPECT_EQ("o", Read(Path("outside_file.txt")));
}

TEST_F(FileUtilTest, DeleteDirTreeOfALinkRemovesOnlyTheLink) {
  Write("target/keep.txt", "k");
  fs::create_directory_symlink(dir_ / "target", dir_ / "link");
  DeleteDirTreeW(os::Utf8ToWide(Path("link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link")));
  EXPECT_EQ("k", Read(Path("target/keep.txt")));
}

TEST_F(FileUtilTest, DeleteDirTreeLeavesOtherPathsAlone) {
  Write("file.txt", "f");
  Write("sub/x", "x");
  // The paths are relative, so the calls act inside dir_, where Entries can show that both items
  // are still present.
  InFolder(dir_, [&] {
    DeleteDirTree("");        // not the root of the file system
    DeleteDirTree("missing");
    DeleteDirTree("file.txt");  // not a folder
  });
  EXPECT_EQ((std::vector<std::string>{"file.txt", "sub"}), Entries());
}

TEST_F(FileUtilTest, IsDirectory) {
  Write("sub/file", "");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "link");
  EXPECT_TRUE(IsDirectory(Path("sub")));
  // A link to a folder counts as a folder here, because the check follows links; the listing
  // functions do not.
  EXPECT_TRUE(IsDirectory(Path("link")));
  EXPECT_TRUE(IsDirectoryW(os::Utf8ToWide(Path("sub"))));
  EXPECT_FALSE(IsDirectory(Path("sub/file")));
  EXPECT_FALSE(IsDirectory(Path("missing")));
  EXPECT_FALSE(IsDirectory(""));
  bool relative = false;
  InFolder(dir_, [&] { relative = IsDirectory("sub") && IsDirectory("."); });
  EXPECT_TRUE(relative);
}

TEST_F(FileUtilTest, ReadWholeFile) {
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // The line ending and the byte 0xff must come through unchanged as well.
  const std::string bytes("a\0b\r\n\xff", 6);
  Write("data.bin", bytes);
  std::string read = "stale";
  ASSERT_TRUE(ReadWholeFile(Path("data.bin"), &read));
  EXPECT_EQ(bytes, read);
  Write("Spiel \u00e4.txt", "w");
  ASSERT_TRUE(ReadWholeFileW(os::Utf8ToWide(Path("Spiel \u00e4.txt")), &read));
  EXPECT_EQ("w", read);
  // An empty file is a successful read that replaces the old text with "", not a failure.
  Write("empty", "");
  ASSERT_TRUE(ReadWholeFile(Path("empty"), &read));
  EXPECT_EQ("", read);
}

TEST_F(FileUtilTest, ReadWholeFileFailuresLeaveTheBytes) {
  fs::create_directory(dir_ / "folder");
  std::string read = "kept";
  EXPECT_FALSE(ReadWholeFile(Path("missing"), &read));
  // On Linux a folder can be opened for reading and only the read fails. The content is collected
  // apart and swapped in on success, so "kept" survives this too.
  EXPECT_FALSE(ReadWholeFile(Path("folder"), &read));
  EXPECT_FALSE(ReadWholeFileW(L"", &read));
  EXPECT_EQ("kept", read);
}

TEST_F(FileUtilTest, WriteWholeFileCreatesAndReplaces) {
  ASSERT_TRUE(WriteWholeFile(Path("gid.txt"), std::string("long content\0", 13)));
  EXPECT_EQ(std::string("long content\0", 13), Read(Path("gid.txt")));
  // Group read is added so that the next write has something to preserve: the replaced file must
  // keep the permissions of the old one.
  fs::permissions(Path("gid.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteWholeFileW(os::Utf8ToWide(Path("gid.txt")), "42"));
  EXPECT_EQ("42", Read(Path("gid.txt")));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status(Path("gid.txt")).permissions());
  ASSERT_TRUE(WriteWholeFile(Path("empty.txt"), ""));
  EXPECT_EQ("", Read(Path("empty.txt")));
  // Proves that the empty file really exists, which reading "" alone would not, and that no
  // temporary file stayed behind.
  EXPECT_EQ((std::vector<std::string>{"empty.txt", "gid.txt"}), Entries());
}

TEST_F(FileUtilTest, WriteWholeFileFailuresLeaveNoTrace) {
  // The missing parent folder is not created; the write just fails.
  EXPECT_FALSE(WriteWholeFile(Path("missing/x.txt"), "x"));
  EXPECT_FALSE(WriteWholeFile("", "x"));
  // The target is a folder: the rename fails and the folder stays.
  Write("folder/inside.txt", "i");
  EXPECT_FALSE(WriteWholeFile(Path("folder"), "x"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_EQ("i", Read(Path("folder/inside.txt")));
  // The failed attempts must not leave a temporary file beside the folder.
  EXPECT_EQ(std::vector<std::string>{"folder"}, Entries());
}

TEST_F(FileUtilTest, WriteWholeFileFailedWriteKeepsTheOldFile) {
  Write("state.json", "old");
  // Writes past the file size limit fail with EFBIG once SIGXFSZ is ignored.
  struct rlimit before;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  struct rlimit small = before;
  // Only the soft limit is lowered, so the process may raise it again. The 4096 bytes written
  // below cross the limit of 1024 partway through the content.
  small.rlim_cur = 1024;
  // By default this signal ends the process; ignored, it lets the write return an error instead.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const bool written = WriteWholeFile(Path("state.json"), std::string(4096, 'n'));
  // The limit and the handler are restored before any check, so that a failing check cannot leave
  // the rest of the run under the small limit.
  setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ("old", Read(Path("state.json")));
  EXPECT_EQ(std::vector<std::string>{"state.json"}, Entries());
}

// What a power cut needs, seen in the system calls: the content is flushed
// before the rename makes it current, and the folder after it, so the file
// is never found empty or short afterwards.
TEST_F(FileUtilTest, WriteWholeFileSurvivesAPowerCut) {
  const std::string target = Path("version_map.txt");
  // The log lies outside dir_, so the final look at Entries sees only what the writer left.
  const std::string log = (fs::path(::testing::TempDir()) / ("trace_" + std::to_string(::getpid()))).string();
  // The write is made by testing/whole_file_writer. LeakSanitizer cannot
  // run under a tracer; the writer does without it.
  const std::string writer = std::string(LAUNCHER_BINARY_DIR) + "/testing/whole_file_writer/whole_file_writer";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Options already set are kept and the leak setting is added at the end.
  const std::string childSanitizer = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  // The option -y prints the path behind each file descriptor. The parsing below depends on it,
  // since a flush call is given only a number.
  const std::string command = "env ASAN_OPTIONS='" + childSanitizer +
                              "' strace -f -qq -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" + log +
                              "' '" + writer + "' '" + target + "' content > /dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str())) << "strace (scripts/deps installs it) or " << writer << " failed";
  const std::string trace = Read(log);
  fs::remove(log);
  ASSERT_EQ("content", Read(target));

  // The calls on the file, its temporary file or its folder, in order.
  const std::string folder = "<" + dir_.string() + ">";
  std::vector<std::string> steps;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // The text "sync(" matches both fsync and fdatasync.
    const bool flush = line.find("sync(") != std::string::npos;
    // The closing quote makes this the exact target name, so a rename counts only when it names
    // the final file and not just a longer name.
    if (line.find("rename") != std::string::npos && line.find("\"" + target + "\"") != std::string::npos) {
      steps.push_back("rename");
    } else if (flush && line.find("<" + target) != std::string::npos) {
      // The path is matched without its closing ">", so a temporary file whose name is the
      // target's plus an ending counts as the file.
      steps.push_back("flush file");
    } else if (flush && line.find(folder) != std::string::npos) {
      // Here the ">" is part of the match, so a file inside the folder is not taken for the folder
      // itself.
      steps.push_back("flush folder");
    }
  }
  // The whole sequence is compared, so a missing, repeated or misplaced step fails, and the trace
  // is printed with it.
  EXPECT_EQ((std::vector<std::string>{"flush file", "rename", "flush folder"}), steps) << trace;
  EXPECT_EQ(std::vector<std::string>{"version_map.txt"}, Entries());
}

TEST_F(FileUtilTest, DeleteFileIfExists) {
  Write("apply_list.txt", "x");
  Write("apply_list.txt.tmp~", "what a killed write of it left");
  Write("folder/keep", "k");
  Write("target", "t");
  fs::create_symlink(dir_ / "target", dir_ / "link");
  DeleteFileIfExists(Path("apply_list.txt"));
  // The second call finds nothing to delete and must pass quietly.
  DeleteFileIfExists(Path("apply_list.txt"));
  DeleteFileIfExists(Path("folder"));
  DeleteFileIfExists(Path("link"));
  DeleteFileIfExists("");
  // The folder is refused, and deleting the link leaves its target in place.
  EXPECT_EQ((std::vector<std::string>{"folder", "target"}), Entries());
}

TEST_F(FileUtilTest, GetFreeDiskSpace) {
  struct statvfs vfs;
  ASSERT_EQ(0, ::statvfs(dir_.c_str(), &vfs));
  // The block count is in units of f_frsize, so that is the factor to use.
  const uint64_t expectedTotal = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  uint64_t total = 0, free = 0;
  // This path does not exist; the query must climb to the nearest existing folder, which is dir_.
  ASSERT_TRUE(GetFreeDiskSpace(Path("update/predownload"), &total, &free));
  EXPECT_EQ(expectedTotal, total);
  // Free space may change between two queries, so it is only checked against the total.
  EXPECT_LE(free, total);
  // Cleared before each query, so that a value from an earlier one cannot pass the check.
  total = 0;
  ASSERT_TRUE(GetFreeDiskSpaceW(os::Utf8ToWide(Path("")), &total, &free));
  EXPECT_EQ(expectedTotal, total);
  total = 0;
  bool relative = false;
  InFolder(dir_, [&] { relative = GetFreeDiskSpace(".\\update\\predownload", &total, &free); });
  EXPECT_TRUE(relative);
  EXPECT_EQ(expectedTotal, total);
  // The 7 is a marker: a refused query must leave the outputs alone.
  total = 7;
  EXPECT_FALSE(GetFreeDiskSpace("", &total, &free));
  EXPECT_FALSE(GetFreeDiskSpaceW(L"", &total, &free));
  EXPECT_EQ(7u, total);
}

// A script that records its working folder and arguments into `out`.
std::string WriteRecorder(const fs::path& script, const fs::path& out) {
  // The output is written under another name and then moved, so a waiting test sees either no file
  // or the complete one. The words -lang and de would appear as the lines [-lang] and [de] after
  // the folder.
  std::ofstream(script) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \""
                        << out.string() << ".part\" && mv \"" << out.string() << ".part\" \""
                        << out.string() << "\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

std::string WaitForFile(const fs::path& path) {
  // RunProgram does not wait for the child, so the test polls: 1000 tries of 10 ms, about 10
  // seconds. After that the missing file reads as "" and the caller's comparison fails.
  for (int i = 0; i < 1000 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(FileUtilTest, RunProgram) {
  fs::create_directories(dir_ / "Varnholt Game/bin");
  const std::string script = WriteRecorder(dir_ / "Varnholt Game/run.sh", dir_ / "out.txt");
  // The quotes around the path are dropped although it holds a blank, while those among the
  // arguments group "two words" into a single word.
  RunProgram(L"\"" + os::Utf8ToWide(script) + L"\"", L"-lang de \"two words\"",
             os::Utf8ToWide(Path("Varnholt Game/bin")));
  // The path is made canonical because the child may report its folder with links resolved.
  EXPECT_EQ(fs::canonical(dir_ / "Varnholt Game/bin").string() + "\n[-lang]\n[de]\n[two words]\n",
            WaitForFile(dir_ / "out.txt"));
}

TEST_F(FileUtilTest, RunProgramWithoutArgumentsOrFolder) {
  WriteRecorder(dir_ / "launcher_temp.exe", dir_ / "out.txt");
  InFolder(dir_, [] {
    RunProgram(L"", L"ignored", L"");  // does nothing
    RunProgram(L"./launcher_temp.exe", L"", L"");
  });
  // Only the folder line is expected: an empty argument text must give no words, not one empty
  // word.
  EXPECT_EQ(fs::canonical(dir_).string() + "\n", WaitForFile(dir_ / "out.txt"));
}

TEST_F(FileUtilTest, ReadHandleToBuffer) {
  Write("old.bin", "abcdefghij");
  int fd = ::open(Path("old.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Reading must start at the current position, so after skipping 2 bytes the 4 requested are
  // "cdef".
  ASSERT_EQ(2, ::lseek(fd, 2, SEEK_SET));
  uint32_t countRead = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadHandleToBuffer(fd, 4, &countRead);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(4u, countRead);
  EXPECT_EQ(0, std::memcmp("cdef", buffer.get(), 5));  // with the final 0
  // Asking for the flags of a closed descriptor fails, which shows that the helper closed it.
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));

  fd = ::open(Path("old.bin").c_str(), O_RDONLY);
  // The file has 10 bytes and 11 are requested, so the result is null. The 99 shows that the count
  // is not touched, and the descriptor is closed here too.
  countRead = 99;
  EXPECT_EQ(nullptr, ReadHandleToBuffer(fd, 11, &countRead));
  EXPECT_EQ(99u, countRead);
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));

  fd = ::open(Path("old.bin").c_str(), O_RDONLY);
  // A count of 0 is a success with a buffer of one zero byte, so null still means failure. The
  // count pointer may be null.
  buffer = ReadHandleToBuffer(fd, 0, nullptr);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ(nullptr, ReadHandleToBuffer(-1, 4, nullptr));
}

TEST_F(FileUtilTest, ReadHandleToBufferCollectsShortReads) {
  int pipeFds[2];
  ASSERT_EQ(0, ::pipe(pipeFds));
  // A read from a pipe may return fewer bytes than requested. The pauses make the pieces of 3, 4
  // and 1 bytes likely to arrive separately, and the helper must go on reading until it has all 8.
  std::thread writer([fd = pipeFds[1]] {
    for (const char* piece : {"abc", "defg", "h"}) {
      EXPECT_EQ(static_cast<ssize_t>(std::strlen(piece)), ::write(fd, piece, std::strlen(piece)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  });
  uint32_t countRead = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadHandleToBuffer(pipeFds[0], 8, &countRead);
  // Joined before the fatal check, because leaving the test with the thread still joinable would
  // end the whole process.
  writer.join();
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(8u, countRead);
  EXPECT_EQ(0, std::memcmp("abcdefgh", buffer.get(), 9));
}

}  // namespace
