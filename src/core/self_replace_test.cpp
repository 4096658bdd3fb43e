/*
 * Tests the replace mode piece by piece: its command line, the wait for the old launcher, the pass
 * over the staged browser files, the whole run, and the start and deletion of the copy. The files
 * are real ones in scratch folders, and shell scripts stand in for the launcher, so that a started
 * program leaves a record of its words. Starts are detached, so the tests wait for that record to
 * appear. The tests of StartSelfReplace run it in child processes because it keeps its state in
 * static variables.
 */
#include "core/self_replace.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Words = std::vector<std::string>;

// The file's content once it exists; "" when it never appears.
std::string WaitForFile(const std::string& path) {
  // Waits at most about 10 s (1000 rounds of 10 ms), so a program that never starts fails the test
  // instead of hanging it.
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  return ReadFileForTest(path);
}

// A shell script that records its words, one a line, in `record` beside it.
std::string RecordingScript(const std::string& record) {
  // The words go to a .tmp file that is then renamed, so a waiting test cannot see a half-written
  // record. An empty word gives an empty line, while no words at all give an empty file.
  return "#!/bin/sh\n"
         "cd \"$(dirname \"$0\")\"\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record + ".tmp\n"
         "mv " + record + ".tmp " + record + "\n";
}

// Looks at the owner's bit alone, which is the one the tests set.
bool IsExecutable(const std::string& path) {
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

Words ReadList(const std::string& path) {
  Words list;
  // A list that cannot be read is reported here with its path, and the caller goes on with what
  // was read.
  EXPECT_TRUE(ReadJsonStringListFile(path, &list)) << path;
  return list;
}

TEST(ReplaceCommandLineTest, Arguments) {
  // The empty words must stay in the list, since the replace mode tells source, target and program
  // apart by position.
  EXPECT_EQ(BuildReplaceArguments("", false), (Words{"replace", "", "", ""}));
  EXPECT_EQ(BuildReplaceArguments("", true),
            (Words{"replace", "./update/launcher.exe", "./launcher.exe", ""}));
  EXPECT_EQ(BuildReplaceArguments("./launcher.exe", true),
            (Words{"replace", "./update/launcher.exe", "./launcher.exe", "./launcher.exe"}));
}

TEST(ReplaceCommandLineTest, OnlyTheFixedNamesAreAccepted) {
  // Source and target count as a pair: one right name without the other copies nothing. The
  // program is judged by itself, and even "launcher.exe" without its "./" is turned down.
  const struct {
    const wchar_t* source;
    const wchar_t* target;
    const wchar_t* program;
    bool copy;
    bool run;
  } cases[] = {
      {L"./update/launcher.exe", L"./launcher.exe", L"./launcher.exe", true, true},
      {L".\\update\\launcher.exe", L".\\launcher.exe", L".\\launcher.exe", true, true},
      {L"./update/launcher.exe", L"./launcher.exe", L"", true, false},
      {L"", L"", L"", false, false},
      {L"./update/launcher.exe", L"", L"", false, false},
      {L"/tmp/evil", L"./launcher.exe", L"", false, false},
      {L"./update/launcher.exe", L"/home/p/.bashrc", L"", false, false},
      {L"", L"", L"/bin/sh", false, false},
      {L"", L"", L"launcher.exe", false, false},
  };
  for (const auto& c : cases) {
    const ReplacePlan plan = PlanReplace(c.source, c.target, c.program);
    EXPECT_EQ(plan.copyLauncher, c.copy) << c.source << " " << c.target;
    EXPECT_EQ(plan.runLauncher, c.run) << c.program;
  }
}

TEST(ReplaceWaitTest, PollsUntilTheOldLauncherHasEnded) {
  int calls = 0;
  // The counter answers true for 1, 2 and 3 and false at 4, so the wait ends after four calls, far
  // below its limit.
  EXPECT_TRUE(WaitWhile([&] { return ++calls < 4; }, milliseconds(60000), milliseconds(1)));
  EXPECT_EQ(calls, 4);
  EXPECT_FALSE(WaitWhile([] { return true; }, milliseconds(20), milliseconds(1)));
  // The question is asked before the deadline is looked at, so even a limit of 0 gives true when
  // the old launcher has already ended.
  EXPECT_TRUE(WaitWhile([] { return false; }, milliseconds(0), milliseconds(1)));
}

// The scratch folder plays the program folder, with the staged files and their list in its
// "update" folder.
class CefUpdateTest : public ::testing::Test {
 protected:
  void Stage(const std::string& entry, const std::string& bytes) {
    WriteFileForTest(scratch_.Path("update/" + entry), bytes);
  }
  // Makes the folder itself, so a list can be written with nothing staged.
  void List(const Words& entries) {
    fs::create_directories(scratch_.Path("update"));
    WriteJsonStringListFile(ListPath(), entries);
  }
  std::string ListPath() const { return scratch_.Path("update/cef_update.txt"); }

  ScratchFolder scratch_;
};

TEST_F(CefUpdateTest, CopiesIntoNewFoldersAndDeletesTheList) {
  Stage("cef/locales/de.pak", "de");
  Stage("cef/cef_helper", "#!/bin/sh\n");
  // No helper exists in the program folder yet, so the execute bit checked below can come from
  // nowhere but the staged file's own mode.
  fs::permissions(scratch_.Path("update/cef/cef_helper"), fs::perms::owner_all);
  // An older file at the target covers the replacing of a file, next to the two entries that are
  // new.
  WriteFileForTest(scratch_.Path("cef/libcef.so"), "old");
  Stage("cef/libcef.so", "new");
  List({"cef/locales/de.pak", "cef/cef_helper", "cef/libcef.so"});

  const StagedFilesResult result = ApplyCefUpdate(scratch_.path());
  EXPECT_TRUE(result.listRead);
  EXPECT_EQ(result.copied, 3);
  EXPECT_TRUE(result.failed.empty());
  EXPECT_EQ(ReadFileForTest(scratch_.Path("cef/locales/de.pak")), "de");
  EXPECT_EQ(ReadFileForTest(scratch_.Path("cef/libcef.so")), "new");
  EXPECT_TRUE(IsExecutable(scratch_.Path("cef/cef_helper")));
  EXPECT_FALSE(fs::exists(scratch_.Path("update/cef/locales/de.pak")));
  EXPECT_FALSE(fs::exists(ListPath()));
}

// Covers the three ways an entry can end: a.pak is copied, held.pak fails with its staged file
// still there and stays listed, and gone.pak has no staged file, so it is neither counted nor
// kept.
TEST_F(CefUpdateTest, FailedFilesStayListedForALaterRun) {
  Stage("cef/a.pak", "a");
  Stage("cef/held.pak", "b");
  // A non-empty folder where the file belongs cannot be replaced.
  WriteFileForTest(scratch_.Path("cef/held.pak/inside"), "x");
  List({"cef/a.pak", "cef/held.pak", "cef/gone.pak"});

  const StagedFilesResult result = ApplyCefUpdate(scratch_.path());
  EXPECT_EQ(result.copied, 1);
  EXPECT_EQ(result.failed, Words{"cef/held.pak"});  // gone.pak has no staged file to retry
  EXPECT_EQ(ReadList(ListPath()), Words{"cef/held.pak"});
  EXPECT_TRUE(fs::exists(scratch_.Path("update/cef/held.pak")));
  EXPECT_EQ(ReadFileForTest(scratch_.Path("cef/a.pak")), "a");
  // Nothing but the one copy is left beside the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.Path("cef")), fs::directory_iterator()), 2);
}

TEST(CefUpdateRefusalTest, EntriesThatWouldLeaveTheFolderAreRefused) {
  ScratchFolder scratch;
  // The program folder lies one level down, so that "../outside.txt" points at a file inside the
  // scratch folder.
  const std::string program = scratch.Path("program");
  WriteFileForTest(scratch.Path("outside.txt"), "mine");
  WriteFileForTest(program + "/update/outside.txt", "staged");
  WriteFileForTest(program + "/update/cef/ok.pak", "ok");
  const std::string absolute = scratch.Path("outside.txt");
  WriteJsonStringListFile(program + "/update/cef_update.txt",
                          {"../outside.txt", "cef/../../outside.txt", absolute, "cef\\..\\x", "",
                           "cef/ok.pak"});

  const StagedFilesResult result = ApplyCefUpdate(program);
  // The five are the two that climb out with "..", the absolute path, the one with backslashes and
  // the empty one. The pass goes on after them and still copies cef/ok.pak.
  EXPECT_EQ(result.refused.size(), 5u);
  EXPECT_EQ(result.copied, 1);
  EXPECT_TRUE(result.failed.empty());
  EXPECT_EQ(ReadFileForTest(scratch.Path("outside.txt")), "mine");
  EXPECT_EQ(ReadFileForTest(program + "/cef/ok.pak"), "ok");
  // Refused entries do not count as failed, so they do not keep the list alive.
  EXPECT_FALSE(fs::exists(program + "/update/cef_update.txt"));
}

TEST_F(CefUpdateTest, AnUnreadableListIsLeftAlone) {
  // The first call finds no list at all, the second finds valid JSON of the wrong shape. Both must
  // return before the step that deletes or rewrites the list.
  EXPECT_FALSE(ApplyCefUpdate(scratch_.path()).listRead);
  WriteFileForTest(ListPath(), "{\"not\": \"an array\"}");
  EXPECT_FALSE(ApplyCefUpdate(scratch_.path()).listRead);
  EXPECT_TRUE(fs::exists(ListPath()));
}

TEST(ReplaceWorkTest, CopiesTheStagedLauncherAndStartsIt) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("launcher.exe"), "old launcher");
  // With the launcher at 0700 and the staged file at 0600, the copy gets 0600 | (0700 & 0111) =
  // 0700 and can be started.
  fs::permissions(scratch.Path("launcher.exe"), fs::perms::owner_all);
  // Downloaded files come without the execute bit; the launcher's is kept.
  WriteFileForTest(scratch.Path("update/launcher.exe"), RecordingScript("started.txt"));
  fs::permissions(scratch.Path("update/launcher.exe"), fs::perms::owner_read | fs::perms::owner_write);
  WriteFileForTest(scratch.Path("update/cef/x.pak"), "x");
  fs::create_directories(scratch.Path("update"));
  WriteJsonStringListFile(scratch.Path("update/cef_update.txt"), {"cef/x.pak"});

  // Answers true twice and false the third time, so the work begins after two poll pauses, well
  // within the 30 s limit.
  int polls = 0;
  const ReplaceOutcome outcome =
      RunReplaceWork(PlanReplace(L"./update/launcher.exe", L"./launcher.exe", L"./launcher.exe"),
                     scratch.path(), [&] { return ++polls < 3; }, milliseconds(30000));
  EXPECT_TRUE(outcome.oldLauncherEnded);
  EXPECT_EQ(polls, 3);
  EXPECT_TRUE(outcome.launcherCopied);
  EXPECT_EQ(outcome.cef.copied, 1);
  EXPECT_TRUE(outcome.launcherStarted);
  EXPECT_TRUE(IsExecutable(scratch.Path("launcher.exe")));
  EXPECT_EQ(WaitForFile(scratch.Path("started.txt")), "");  // started without arguments
  // WaitForFile gives "" for a missing file as well; this check proves that the script really ran.
  EXPECT_TRUE(fs::exists(scratch.Path("started.txt")));
  EXPECT_EQ(ReadFileForTest(scratch.Path("cef/x.pak")), "x");
}

// With three empty words and no list, the run must leave the launcher alone and start nothing. The
// limit of 0 does no harm, as the old launcher is reported gone at the first question.
TEST(ReplaceWorkTest, NothingStagedNothingStarted) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("launcher.exe"), "old launcher");
  const ReplaceOutcome outcome =
      RunReplaceWork(PlanReplace(L"", L"", L""), scratch.path(), [] { return false; }, milliseconds(0));
  EXPECT_FALSE(outcome.launcherCopied);
  EXPECT_FALSE(outcome.cef.listRead);
  EXPECT_FALSE(outcome.launcherStarted);
  EXPECT_EQ(ReadFileForTest(scratch.Path("launcher.exe")), "old launcher");
}

TEST(ReplaceWorkTest, AMissingStagedLauncherKeepsTheOldOne) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("launcher.exe"), "old launcher");
  const ReplaceOutcome outcome = RunReplaceWork(
      PlanReplace(L"./update/launcher.exe", L"./launcher.exe", L""), scratch.path(),
      [] { return false; }, milliseconds(0));
  // The copy gives up when the staged file does not open, before a temporary file is begun, so the
  // folder still holds the old launcher and nothing else.
  EXPECT_FALSE(outcome.launcherCopied);
  EXPECT_EQ(ReadFileForTest(scratch.Path("launcher.exe")), "old launcher");
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceCopyTest, DeletesOnlyTheReplaceCopy) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("launcher_temp.exe"), "copy");
  WriteFileForTest(scratch.Path("launcher.exe"), "launcher");
  EXPECT_FALSE(DeleteReplaceCopyFile(scratch.Path("launcher.exe")));
  EXPECT_TRUE(fs::exists(scratch.Path("launcher.exe")));
  // Linux adds " (deleted)" to the path of a running program whose file is gone. The whole name is
  // compared, so such a path does not count as the copy.
  EXPECT_FALSE(DeleteReplaceCopyFile(scratch.Path("launcher_temp.exe (deleted)")));
  EXPECT_TRUE(DeleteReplaceCopyFile(scratch.Path("launcher_temp.exe")));
  EXPECT_FALSE(fs::exists(scratch.Path("launcher_temp.exe")));
  // The name fits, but the file is gone, so unlink fails and the result is false.
  EXPECT_FALSE(DeleteReplaceCopyFile(scratch.Path("launcher_temp.exe")));
}

// Every replace start runs in a child process of its own, so that the
// once-per-process rule starts fresh however the tests are run.
int StartTwiceInThisProcess(const std::string& folder) {
  // The return value becomes the child's exit code, and a different number for each failed step
  // tells which one it was.
  if (!StartSelfReplace(folder, "./launcher.exe", true)) return 1;
  // The four lines are the words after the program name, in the order the replace mode takes them.
  if (WaitForFile(folder + "/replace_args.txt") !=
      "replace\n./update/launcher.exe\n./launcher.exe\n./launcher.exe\n") {
    return 2;
  }
  // The copy must match the launcher in content and be executable; its execute bit comes from the
  // launcher's mode, as there was no earlier copy.
  if (!IsExecutable(folder + "/launcher_temp.exe") ||
      ReadFileForTest(folder + "/launcher_temp.exe") != ReadFileForTest(folder + "/launcher.exe")) {
    return 3;
  }
  // Removed so that a record written by a second copy would stand out in the parent's check.
  fs::remove(folder + "/replace_args.txt");
  if (StartSelfReplace(folder, "", false)) return 4;  // at most one copy per run
  return 0;
}

TEST(StartSelfReplaceDeathTest, StartsOneExecutableCopyWithTheReplaceWords) {
  // The replace copy is started on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  ScratchFolder scratch;
  // The script is the launcher here; its copy runs as launcher_temp.exe and writes the record
  // beside itself.
  WriteFileForTest(scratch.Path("launcher.exe"), RecordingScript("replace_args.txt"));
  fs::permissions(scratch.Path("launcher.exe"), fs::perms::owner_all);
  // _Exit ends the child at once, without running destructors or exit handlers in it.
  EXPECT_EXIT(std::_Exit(StartTwiceInThisProcess(scratch.path())), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(scratch.Path("replace_args.txt")));
}

TEST(StartSelfReplaceDeathTest, AFailedStartLeavesTheNextCallFree) {
  // The replace copy is started on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  ScratchFolder scratch;
  // The first call finds neither a launcher to copy nor an older copy to start, so it fails and
  // the static flag stays false. Once the script is in place, the second call in the same child
  // succeeds and records "replace" followed by three empty words. All three conditions are folded
  // into one exit code, 0 for success.
  EXPECT_EXIT(
      {
        // No launcher to copy and start: nothing started, so the next call tries again.
        const bool first = StartSelfReplace(scratch.path(), "", false);
        WriteFileForTest(scratch.Path("launcher.exe"), RecordingScript("replace_args.txt"));
        fs::permissions(scratch.Path("launcher.exe"), fs::perms::owner_all);
        const bool second = StartSelfReplace(scratch.path(), "", false);
        const bool recorded = WaitForFile(scratch.Path("replace_args.txt")) == "replace\n\n\n\n";
        std::_Exit(!first && second && recorded ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
