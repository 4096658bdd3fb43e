/*
 * Tests the verdicts of the free-space checks, the boxes they ask for and the default hooks. The
 * fixture swaps the process-wide hooks for ones that hand out scripted byte counts and store each
 * box, so a test scripts the drives, runs a check and compares verdict, boxes and measured drives.
 * The tests outside the fixture replace at most the measurement, so the default box handling stays
 * in play. Since all of them share one set of hooks, each test that changes it must put it back.
 */
#include "core/free_space.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "platform/os/disk_space.h"
#include "platform/os/wide_text.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/paths.h"

namespace {

constexpr uint64_t kGiB = 1073741824ull;

// English texts of "en.ini" for the ids the checks use.
std::wstring EnglishText(const std::string& id) {
  static const std::map<std::string, std::wstring> texts = {
      {"STRING_ERROR_NEED_DISKSPACE", L"Not enough disk space. %ls needed."},
      {"STRING_ERROR_NEED_DISKSPACE_R",
       L"You do not have {p2} of available space on disk(s) {p1}. Insufficient space may cause the game to "
       L"not work properly. Continue downloading?"},
  };
  // An id missing from the map gives an empty text, which is what the `text` hook promises for a
  // missing text.
  auto it = texts.find(id);
  return it == texts.end() ? std::wstring() : it->second;
}

// Drives the checks with free space per drive and records every box.
class FreeSpaceTest : public ::testing::Test {
 protected:
  // The hooks are copied here, before the body replaces them, so the destructor can put the
  // earlier ones back.
  FreeSpaceTest() : saved_(GetFreeSpaceHooks()) {
    // GetDriveLetterW is not behind a hook, so the tests give it paths of files that really exist.
    WriteFileForTest(scratch_.Path("game/ZELT.exe"), "game");
    WriteFileForTest(scratch_.Path("program/launcher.exe"), "launcher");
    gamePath_ = os::Utf8ToWide(scratch_.Path("game"));
    programPath_ = os::Utf8ToWide(scratch_.Path("program/launcher.exe"));
    drive_ = GetDriveLetterW(gamePath_);
    FreeSpaceHooks& hooks = GetFreeSpaceHooks();
    hooks.measure = [this](const std::wstring& drive, uint64_t* available) {
      // Recorded before the answer is chosen, so a failed measurement counts as well.
      measured_.push_back(drive);
      // A check that measures more often than the test scripted is told the drive cannot be
      // measured, which shows up as an extra notice in `boxes_`.
      if (answers_.empty()) return false;
      const int64_t next = answers_.front();
      answers_.erase(answers_.begin());
      if (next < 0) return false;
      *available = static_cast<uint64_t>(next);
      return true;
    };
    hooks.text = EnglishText;
    hooks.askPlayer = [this](FreeSpaceBox box) { boxes_.push_back(std::move(box)); };
  }
  // The replaced hooks capture `this`, so they must be gone before the fixture's members are
  // destroyed.
  ~FreeSpaceTest() override { GetFreeSpaceHooks() = saved_; }

  // The bytes the next measurements give, in order; -1 cannot be measured.
  void Answers(std::vector<int64_t> answers) { answers_ = std::move(answers); }

  ScratchFolder scratch_;
  FreeSpaceHooks saved_;
  std::wstring gamePath_;
  std::wstring programPath_;
  std::wstring drive_;
  std::vector<int64_t> answers_;
  std::vector<std::wstring> measured_;
  std::vector<FreeSpaceBox> boxes_;
};

TEST_F(FreeSpaceTest, TheThresholdIsFourGibibytesInclusive) {
  struct Case {
    int64_t available;
    bool passes;
  };
  // The first two rows differ by a single byte: 4294967296 is exactly the limit and passes,
  // 4294967295 is short.
  const Case cases[] = {
      {4294967296, true}, {4294967295, false}, {0, false}, {static_cast<int64_t>(40 * kGiB), true}};
  for (const Case& c : cases) {
    // Only the boxes are cleared between rows. `measured_` keeps growing, so the check after the
    // loop can see one measurement for each of the four rows.
    boxes_.clear();
    Answers({c.available});
    EXPECT_EQ(CheckDriveFreeSpace(gamePath_, L"short", "STRING_CANCEL", "STRING_DOWNLOAD_CONTINUE", nullptr),
              c.passes)
        << c.available;
    ASSERT_EQ(boxes_.size(), c.passes ? 0u : 1u) << c.available;
    if (!c.passes) {
      EXPECT_EQ(boxes_[0].titleId, "STRING_ERROR_NOTICE");
      EXPECT_EQ(boxes_[0].contentId, "");
      EXPECT_EQ(boxes_[0].content, L"short");
      EXPECT_EQ(boxes_[0].noButtonId, "STRING_CANCEL");
      EXPECT_EQ(boxes_[0].yesButtonId, "STRING_DOWNLOAD_CONTINUE");
    }
  }
  EXPECT_EQ(measured_, std::vector<std::wstring>(4, drive_));
}

TEST_F(FreeSpaceTest, AnUnmeasurableDriveIsNotedOnceAndPasses) {
  int calls = 0;
  // A path with no drive at all, and a drive whose query fails.
  Answers({-1});
  // An empty path has no drive, so the measure hook is not called and the scripted -1 is still
  // there for the next check.
  EXPECT_TRUE(CheckDriveFreeSpace(L"", L"short", "", "STRING_CONFIRM", [&](int) { ++calls; }));
  EXPECT_TRUE(CheckDriveFreeSpace(gamePath_, L"short", "", "STRING_CONFIRM", [&](int) { ++calls; }));
  ASSERT_EQ(boxes_.size(), 2u);
  for (const FreeSpaceBox& box : boxes_) {
    EXPECT_EQ(box.titleId, "STRING_ERROR_NOTICE");
    EXPECT_EQ(box.contentId, "STRING_ERROR_INVALID_DISKSPACE");
    EXPECT_EQ(box.noButtonId, "");
    EXPECT_EQ(box.yesButtonId, "STRING_CONFIRM");
    EXPECT_FALSE(box.callback);
  }
  EXPECT_EQ(calls, 0);
  // One entry for two checks: only the second one got as far as measuring.
  EXPECT_EQ(measured_, std::vector<std::wstring>{drive_});
}

TEST_F(FreeSpaceTest, FreshDownloadStopsAtTheFirstShortDrive) {
  // Game drive short: one box, the program's drive is not measured.
  Answers({static_cast<int64_t>(3 * kGiB), static_cast<int64_t>(100 * kGiB)});
  // The scripted 100 GiB stays unused, because the 3 GiB of the game drive already end the check.
  EXPECT_FALSE(CheckDiskSpaceOn(gamePath_, programPath_, nullptr));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(measured_.size(), 1u);
  // Program drive short: the box names nothing but the size.
  boxes_.clear();
  // Cleared so that the comparison below sees only the drives of the second run.
  measured_.clear();
  Answers({static_cast<int64_t>(100 * kGiB), static_cast<int64_t>(3 * kGiB)});
  EXPECT_FALSE(CheckDiskSpaceOn(gamePath_, programPath_, nullptr));
  ASSERT_EQ(boxes_.size(), 1u);
  // The two blanks before 4.00G are right: one belongs to the sentence, the other is the leading
  // blank of the size text.
  EXPECT_EQ(boxes_[0].content, L"Not enough disk space.  4.00G needed.");
  EXPECT_EQ(boxes_[0].noButtonId, "");
  EXPECT_EQ(boxes_[0].yesButtonId, "STRING_CONFIRM");
  EXPECT_EQ(measured_, (std::vector<std::wstring>{drive_, GetDriveLetterW(programPath_)}));
  // Both fine: no box.
  boxes_.clear();
  // Both drives offer exactly the limit, which still counts as enough.
  Answers({static_cast<int64_t>(kRequiredFreeBytes), static_cast<int64_t>(kRequiredFreeBytes)});
  EXPECT_TRUE(CheckDiskSpaceOn(gamePath_, programPath_, nullptr));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FreeSpaceTest, AGameFolderWithoutDriveGoesOnWithTheProgramsDrive) {
  // One answer is enough: the empty game path never reaches the hook, so these 3 GiB go to the
  // program's drive.
  Answers({static_cast<int64_t>(3 * kGiB)});
  EXPECT_FALSE(CheckDiskSpaceForUpdateOn(L"", programPath_, nullptr));
  // The notice for the game folder does not end the check; the question about the program's drive
  // follows it.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].contentId, "STRING_ERROR_INVALID_DISKSPACE");
  EXPECT_EQ(boxes_[1].contentId, "");
  EXPECT_EQ(measured_, std::vector<std::wstring>{GetDriveLetterW(programPath_)});
}

TEST_F(FreeSpaceTest, UpdateQuestionCarriesSizeAndDriveAndTheAnswerReachesTheCallback) {
  // 3.9 GiB, multiplied before dividing to stay in integers: 4187593113 bytes, which is 107374183
  // short of the limit.
  Answers({static_cast<int64_t>(39 * kGiB / 10)});
  // -1 is no answer a box can give, so a callback that never ran would be noticed.
  int answer = -1;
  EXPECT_FALSE(CheckDiskSpaceForUpdateOn(gamePath_, programPath_, [&](int a) { answer = a; }));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].content, L"You do not have  4.00G of available space on disk(s) " + drive_ +
                                   L". Insufficient space may cause the game to not work properly. Continue "
                                   L"downloading?");
  EXPECT_EQ(boxes_[0].noButtonId, "STRING_CANCEL");
  EXPECT_EQ(boxes_[0].yesButtonId, "STRING_DOWNLOAD_CONTINUE");
  ASSERT_TRUE(boxes_[0].callback);
  // The test plays the player pressing the yes-button; the check itself has long returned.
  boxes_[0].callback(1);
  EXPECT_EQ(answer, 1);
}

TEST(DiskSpaceQuestionTest, FillsSizeFirstThenDrive) {
  // Both "{p1}" are filled, not just the first.
  EXPECT_EQ(DiskSpaceQuestion(L"{p1}:{p2}:{p1}", L"/data"), L"/data: 4.00G:/data");
  // A drive name that looks like a placeholder is not filled again.
  EXPECT_EQ(DiskSpaceQuestion(L"{p1} {p2}", L"{p2}"), L"{p2}  4.00G");
  EXPECT_EQ(DiskSpaceQuestion(L"", L"/data"), L"");
}

// Without the windows, a box is answered 0 as a task on thread 0, or at once
// when thread 0 does not run.
TEST(FreeSpaceDefaultsTest, ABoxNothingCanShowIsAnsweredNo) {
  const FreeSpaceHooks saved = GetFreeSpaceHooks();
  // Only the measurement is replaced; `askPlayer` keeps its default, which is what this test is
  // about.
  GetFreeSpaceHooks().measure = [](const std::wstring&, uint64_t* available) {
    *available = 0;
    return true;
  };
  int answer = -1;
  EXPECT_FALSE(CheckDriveFreeSpace(L"/", L"short", "STRING_CANCEL", "STRING_DOWNLOAD_CONTINUE",
                                   [&](int a) { answer = a; }));
  // No thread 0 is registered yet, so the callback has run before the check returned and the local
  // can be read directly.
  EXPECT_EQ(answer, 0);

  // Atomic because the callback writes them on the registered main thread while this thread reads
  // them.
  std::atomic<int> onMain{-1};
  std::atomic<bool> ranOnMain{false};
  {
    RegisteredTestThread mainThread(kMainThreadId);
    EXPECT_FALSE(CheckDriveFreeSpace(L"/", L"short", "STRING_CANCEL", "STRING_DOWNLOAD_CONTINUE", [&](int a) {
      ranOnMain = nbase::ThreadRegistry::CurrentThreadId() == kMainThreadId;
      onMain = a;
    }));
    mainThread.Run([] {});
  }
  // Read only after the block has ended and `mainThread` is destroyed.
  EXPECT_EQ(onMain.load(), 0);
  EXPECT_TRUE(ranOnMain.load());
  // The checks above are all EXPECTs, which let the test go on after a failure, so this restore is
  // still reached.
  GetFreeSpaceHooks() = saved;
}

// The default measurement is the file system's own figure for the drive.
TEST(FreeSpaceDefaultsTest, TheDefaultMeasureIsTheFileSystemsAvailableBytes) {
  ScratchFolder scratch;
  const std::wstring drive = GetDriveLetterW(os::Utf8ToWide(scratch.path()));
  ASSERT_FALSE(drive.empty());
  uint64_t measured = 0;
  // Uses the hook as it stands, so it relies on the other tests having restored theirs.
  ASSERT_TRUE(GetFreeSpaceHooks().measure(drive, &measured));
  uint64_t total = 0;
  uint64_t available = 0;
  ASSERT_TRUE(os::GetDiskSpace(os::WideToUtf8(drive), &total, &available));
  // Other processes write meanwhile; the two figures are close, not equal.
  const uint64_t difference = measured > available ? measured - available : available - measured;
  // Allows 256 MiB of drift. The difference is taken from the larger figure, since unsigned
  // subtraction would wrap the other way round.
  EXPECT_LT(difference, 256ull * 1024 * 1024);
  EXPECT_LE(measured, total);
}

TEST(FreeSpaceDefaultsTest, TheContextFormsUseTheGameFolder) {
  const FreeSpaceHooks saved = GetFreeSpaceHooks();
  std::vector<std::wstring> measured;
  // Captures locals by reference, so the hooks must be restored before this test returns.
  GetFreeSpaceHooks().measure = [&](const std::wstring& drive, uint64_t* available) {
    measured.push_back(drive);
    *available = kRequiredFreeBytes;
    return true;
  };
  ScratchFolder scratch;
  LauncherContext context;
  context.SetGamePath(os::Utf8ToWide(scratch.path()));
  EXPECT_TRUE(CheckDiskSpace(context, nullptr));
  EXPECT_TRUE(CheckDiskSpaceForUpdate(context, nullptr));
  const std::wstring gameDrive = GetDriveLetterW(os::Utf8ToWide(scratch.path()));
  const std::wstring programDrive = GetDriveLetterW(GetModuleFilePathW());
  // Each check measures the game drive and then the program's; both pass at the exact limit, so
  // two checks give four entries.
  EXPECT_EQ(measured, (std::vector<std::wstring>{gameDrive, programDrive, gameDrive, programDrive}));
  GetFreeSpaceHooks() = saved;
}

}  // namespace
