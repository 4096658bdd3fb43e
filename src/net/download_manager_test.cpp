// The download manager without a server: queueing, the checks at the door,
// files already on disk, start failures and the counter's pacing.

#include "net/download_manager.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "net/resume_file.h"
#include "platform/base/thread_check.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"

namespace {

using Access = DownloadManagerTestAccess;

// The digest a file of size 0 must have; the test for empty files passes it where a right MD5 has
// to be accepted.
constexpr char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Gives each test a manager of its own in a scratch folder that is also the current directory, so
// the relative ./save and ./update paths stay inside it. The member order matters: the thread
// role, folder, directory and context are built before the manager and destroyed after it.
class DownloadManagerTest : public ::testing::Test {
 protected:
  DownloadManagerTest() : inside_(scratch_.path()), window_(&context_), manager_(&context_) {
    // Made before Init, which creates ./save/dltrace.log. The manual clock also goes in before
    // Init, so that nothing from Init on depends on real time.
    std::filesystem::create_directories(scratch_.Path("save"));
    manager_.SetClockForTesting(clock_.AsFunction());
    manager_.Init();
  }
  // Shutdown runs in the destructor's body, while every member is still alive. The done_ recorder
  // is declared after manager_ and so is destroyed first; leaving the shutdown to the manager's
  // own destruction would come too late for it.
  ~DownloadManagerTest() override { manager_.Shutdown(); }

  // The test's thread drives the manager as thread 1 would.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  LauncherContext context_;
  MainWindowRecorder window_;
  ManualClock clock_;
  DownloadManager manager_;
  DoneRecorder done_;
  // The servers the test hands to the requests and downloads.
  std::vector<std::string> servers_;
};

TEST_F(DownloadManagerTest, InitCreatesAnEmptyTraceLogAndTheDirectoryList) {
  EXPECT_TRUE(Exists("./save/dltrace.log"));
  EXPECT_EQ(ReadFileForTest("./save/dltrace.log"), "");
  EXPECT_EQ(manager_.gateUrls.size(), 3u);
  EXPECT_TRUE(manager_.enabled);
  EXPECT_FALSE(manager_.paused);
  EXPECT_EQ(manager_.attemptsPerServer, 3);
  // Later tests compare the pool with this same number after failed starts.
  EXPECT_EQ(Access::PoolSize(manager_), 5u);
  // Only a part of each address is matched, so the host and what follows the token key can change
  // without breaking this test.
  EXPECT_NE(manager_.trackingUrl.find("/track/json_track?token="), std::string::npos);
  EXPECT_NE(manager_.GetAttributionUrl().find("/v1/adjust"), std::string::npos);
}

// Runs a second manager beside the fixture's, because the settings have to be in the context
// before Init and the fixture's manager is already initialized. The fixture's manager, with no
// settings, shows what happens otherwise.
TEST_F(DownloadManagerTest, SettingsReplaceTheDirectoryListAndTrackingUrl) {
  LauncherContext context;
  context.serverSettings.GateURLs = {"https://gate.test/"};
  context.serverSettings.TrackURL = "https://track.test/t";
  context.serverSettings.DlcURLs = {"https://dlc.test/"};
  DownloadManager manager(&context);
  manager.Init();
  EXPECT_EQ(manager.gateUrls, std::vector<std::string>{"https://gate.test/"});
  EXPECT_EQ(manager.trackingUrl, "https://track.test/t");
  // DlcURLs came from the settings, so this list must not replace it; the same call on manager_
  // below, which has no configured list, does take effect.
  manager.SetServerUrls({"https://from.directory/"});
  EXPECT_EQ(manager.dlcUrls, std::vector<std::string>{"https://dlc.test/"});
  manager_.SetServerUrls({"https://from.directory/"});
  EXPECT_EQ(manager_.dlcUrls, std::vector<std::string>{"https://from.directory/"});
  // The fixture's destructor shuts down only manager_, so this local one needs its own call.
  manager.Shutdown();
}

// The missing server is reported before the size is looked at: the first file has size 0 and would
// need no request, yet it fails and is not created. Both callbacks run inside DownloadFile, as no
// Pump is called.
TEST_F(DownloadManagerTest, NoBaseUrlReportsMinusOneAtOnceEvenForAnEmptyFile) {
  manager_.DownloadFile(servers_, "a.bin", "./update/a.bin", "", 0, done_.Callback(), nullptr, 7, 0, 0);
  manager_.DownloadFile(servers_, "b.bin", "./update/b.bin", Md5Of("x"), 1, done_.Callback(), nullptr, 8, 0, 0);
  ASSERT_EQ(done_.size(), 2u);
  // The user value, 7 here, ties a record to its request; the two zeros after it in the call are
  // the attempt and the server index.
  EXPECT_EQ(done_.records()[0].userValue, 7);
  EXPECT_EQ(done_.records()[0].code, -1);
  EXPECT_EQ(done_.records()[0].name, "a.bin");
  EXPECT_EQ(done_.records()[0].message, "DownloadFile URL is empty");
  EXPECT_EQ(done_.records()[1].code, -1);
  EXPECT_FALSE(Exists("./update/a.bin"));
  EXPECT_EQ(Access::PendingCount(manager_), 0u);
}

// No Pump runs here, so the callback has to come from DownloadFile itself. The name asked of the
// server and the local path differ on purpose: the folders made are those of the local path, x/y,
// not of the name.
TEST_F(DownloadManagerTest, AnEmptyFileIsMadeWithItsFoldersWithoutARequest) {
  servers_ = {"http://127.0.0.1:9/"};
  manager_.DownloadFile(servers_, "x/empty.bin", "./update/x/y/empty.bin", "", 0, done_.Callback(), nullptr, 1, 0, 0);
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].code, 0);
  EXPECT_EQ(done_.records()[0].message, "");
  EXPECT_TRUE(Exists("./update/x/y/empty.bin"));
  EXPECT_EQ(Access::PendingCount(manager_), 0u);
}

TEST_F(DownloadManagerTest, AnEmptyFileEmptiesAStaleOneAndChecksTheMd5OfNoBytes) {
  servers_ = {"http://127.0.0.1:9/"};
  // Leaves a file with content at the target; a size-0 download that merely found the file
  // existing would pass the code check but fail the file_size check below.
  WriteFileForTest("./update/e.bin", "stale content");
  manager_.DownloadFile(servers_, "e.bin", "./update/e.bin", kEmptyMd5, 0, done_.Callback(), nullptr, 1, 0, 0);
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].code, 0);
  EXPECT_EQ(std::filesystem::file_size("./update/e.bin"), 0u);
  // An empty file cannot have another MD5.
  manager_.DownloadFile(servers_, "e.bin", "./update/e.bin", Md5Of("x"), 0, done_.Callback(), nullptr, 2, 0, 0);
  ASSERT_EQ(done_.size(), 2u);
  EXPECT_EQ(done_.records()[1].code, -4);
  EXPECT_EQ(done_.records()[1].message, "check md5 error");
}

// Five bad requests, told apart by user values 1 to 5: a parent folder step, a dot step, an
// absolute name, a malformed MD5 and a negative size. Each is refused inside DownloadFile, so
// nothing is queued and the target is never created.
TEST_F(DownloadManagerTest, RequestsThatCannotBeRightAreRefusedAtTheDoor) {
  servers_ = {"http://127.0.0.1:9/"};
  manager_.DownloadFile(servers_, "../outside.bin", "./update/o.bin", "", 5, done_.Callback(), nullptr, 1, 0, 0);
  manager_.DownloadFile(servers_, "a/./b.bin", "./update/o.bin", "", 5, done_.Callback(), nullptr, 2, 0, 0);
  manager_.DownloadFile(servers_, "/abs.bin", "./update/o.bin", "", 5, done_.Callback(), nullptr, 3, 0, 0);
  manager_.DownloadFile(servers_, "ok.bin", "./update/o.bin", "NOT-AN-MD5", 5, done_.Callback(), nullptr, 4, 0, 0);
  manager_.DownloadFile(servers_, "ok.bin", "./update/o.bin", "", -1, done_.Callback(), nullptr, 5, 0, 0);
  ASSERT_EQ(done_.size(), 5u);
  // The code is the one used for failed starts, so only the message tells the reasons apart; it is
  // printed with the user value when the check fails.
  for (const DoneRecord& r : done_.records()) EXPECT_EQ(r.code, -2) << r.userValue << " " << r.message;
  EXPECT_EQ(done_.records()[4].message, "bad size:-1");
  EXPECT_EQ(Access::PendingCount(manager_), 0u);
  EXPECT_FALSE(Exists("./update/o.bin"));
}

// The file has the wanted size and MD5 but no resume record beside it. That is enough for it to
// count as downloaded: its 1000 bytes go into both the manager's counter and the context's
// download log, as if they had been fetched.
TEST_F(DownloadManagerTest, AFileAlreadyCompleteIsCountedAndDoneWithoutARequest) {
  servers_ = {"http://127.0.0.1:9/"};
  const std::string bytes(1000, 'z');
  WriteFileForTest("./update/done.bin", bytes);
  manager_.totalBytes = 5000;
  manager_.DownloadFile(servers_, "done.bin", "./update/done.bin", Md5Of(bytes), 1000, done_.Callback(), nullptr, 3, 0,
                        0);
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].code, 0);
  EXPECT_EQ(manager_.downloadedBytes, 1000);
  EXPECT_EQ(context_.GetDownloadLog().downloadSize, 1000u);
  EXPECT_EQ(Access::PendingCount(manager_), 0u);
  EXPECT_FALSE(Exists("./update/done.bin.cfg"));
}

// A kill that came between a file's last byte and its check leaves a
// record whose every range is finished: the file is kept, and its MD5
// decides whether it is fetched again.
TEST_F(DownloadManagerTest, AFileRecordedWholeIsKeptAndDecidedByItsMd5) {
  servers_ = {"http://127.0.0.1:9/"};
  // Both contents are 1000 bytes long and differ only in the seed, 5 or 6, so the size cannot tell
  // them apart and the MD5 has to.
  const std::string bytes = TestBytes(1000, 5);
  const std::string md5 = Md5Of(bytes);
  struct Case {
    const char* what;
    std::string content;
    bool done;
  };
  const Case cases[] = {{"right content", bytes, true}, {"wrong content", TestBytes(1000, 6), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with an empty queue, so the pending counts below belong to that case alone.
    manager_.CancelAll(kDownloadModeGame);
    WriteFileForTest("./update/whole.bin", c.content);
    // Range 0 begins at 1000 and ends at 999. Since begin has passed end it is complete: bytes 0
    // to 999 are recorded as arrived and nothing is left to fetch.
    ASSERT_TRUE(WriteResumeFile("./update/whole.bin", md5, {{0, 1000, 999}}));
    DoneRecorder done;
    manager_.DownloadFile(servers_, "whole.bin", "./update/whole.bin", md5, 1000, done.Callback(), nullptr, 1, 0, 0);
    if (c.done) {
      ASSERT_EQ(done.size(), 1u);
      EXPECT_EQ(done.records()[0].code, 0);
      EXPECT_EQ(Access::PendingCount(manager_), 0u);
      EXPECT_EQ(manager_.downloadedBytes, 1000);
      EXPECT_FALSE(Exists("./update/whole.bin.cfg"));
      EXPECT_EQ(ReadFileForTest("./update/whole.bin"), bytes);
    } else {
      // Fetched afresh, with a new record.
      EXPECT_EQ(done.size(), 0u);
      EXPECT_EQ(Access::PendingCount(manager_), 1u);
      std::vector<DownloadRange> open;
      // The finished record has been replaced by one whose only range, 0 to 999, is open again, so
      // a later run would not mistake the wrong content for a whole file.
      EXPECT_TRUE(ReadResumeFile("./update/whole.bin", md5, 1000, &open));
      EXPECT_EQ(open, (std::vector<DownloadRange>{{0, 0, 999}}));
      // The trace names the expected MD5 first and the one found second.
      EXPECT_NE(ReadFileForTest("./save/dltrace.log").find("whole.bin:" + md5 + "!=" + Md5Of(c.content)),
                std::string::npos);
    }
  }
}

TEST_F(DownloadManagerTest, AFreshFileIsCutIntoRangesWithARecordAndAStaleTailIsCut) {
  servers_ = {"http://127.0.0.1:9/"};
  // The smallest size that needs a second range: 33554433 bytes give range 0 with bytes 0 to
  // 33554431 and range 1 with the single byte 33554432.
  const int64_t size = kDownloadRangeSize + 1;
  // A stale, longer file of another content.
  WriteFileForTest("./update/big.bin", "");
  // Sets the length without writing 32 MiB from the test. The extra 4096 bytes are the tail that
  // must be gone once the file is queued.
  std::filesystem::resize_file("./update/big.bin", static_cast<uintmax_t>(size + 4096));
  // Only the form of this MD5 matters: no byte is ever received here, so no finished file is
  // compared with it.
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  manager_.DownloadFile(servers_, "big.bin", "./update/big.bin", md5, size, done_.Callback(), nullptr, 3, 0, 0);
  // Without a Pump the ranges stay pending, which lets the test look at them before any transfer
  // starts.
  EXPECT_EQ(done_.size(), 0u);
  EXPECT_EQ(Access::PendingCount(manager_), 2u);
  EXPECT_EQ(Access::FileRanges(manager_, "./update/big.bin"),
            (std::vector<DownloadRange>{{0, 0, kDownloadRangeSize - 1}, {1, kDownloadRangeSize, kDownloadRangeSize}}));
  EXPECT_EQ(std::filesystem::file_size("./update/big.bin"), static_cast<uintmax_t>(size));
  EXPECT_TRUE(CfgMd5Matches("./update/big.bin", md5));
  std::vector<DownloadRange> open;
  EXPECT_TRUE(ReadResumeFile("./update/big.bin", md5, size, &open));
  EXPECT_EQ(open.size(), 2u);
}

TEST_F(DownloadManagerTest, AResumeRecordQueuesOnlyItsOpenRangesAndCountsTheRest) {
  servers_ = {"http://127.0.0.1:9/"};
  const int64_t size = 2 * kDownloadRangeSize + 10;
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  WriteFileForTest("./update/r.bin", "");
  // The file already has its full length, as a queued file does from the start. Its length
  // therefore says nothing about progress; the record does.
  std::filesystem::resize_file("./update/r.bin", static_cast<uintmax_t>(size));
  // Of 67108874 bytes, range 0 is finished (it begins one past its end), range 1 has its first 100
  // bytes, and range 2, the last 10 bytes, is untouched.
  ASSERT_TRUE(WriteResumeFile("./update/r.bin", md5,
                              {{0, kDownloadRangeSize, kDownloadRangeSize - 1},
                               {1, kDownloadRangeSize + 100, 2 * kDownloadRangeSize - 1},
                               {2, 2 * kDownloadRangeSize, size - 1}}));
  manager_.DownloadFile(servers_, "r.bin", "./update/r.bin", md5, size, done_.Callback(), nullptr, 3, 0, 0);
  EXPECT_EQ(Access::PendingCount(manager_), 2u);
  // Range 0 whole and 100 bytes of range 1 are there.
  EXPECT_EQ(manager_.downloadedBytes, kDownloadRangeSize + 100);
  EXPECT_EQ(context_.GetDownloadLog().downloadSize, static_cast<uint64_t>(kDownloadRangeSize + 100));
  // The open ranges keep the indexes 1 and 2 they had in the record; they are not renumbered from
  // 0.
  EXPECT_EQ(Access::FileRanges(manager_, "./update/r.bin"),
            (std::vector<DownloadRange>{{1, kDownloadRangeSize + 100, 2 * kDownloadRangeSize - 1},
                                        {2, 2 * kDownloadRangeSize, size - 1}}));
}

// Three servers with three attempts each make nine starts. All of them fail at opening the local
// file, so no network is needed, and the caller hears of it once, after the last.
TEST_F(DownloadManagerTest, AFileThatCannotBeOpenedIsTriedThreeTimesOnEachServer) {
  servers_ = {"http://127.0.0.1:9/", "http://127.0.0.1:9/b/", "http://127.0.0.1:9/c/"};
  // A folder where the file should be: it cannot be opened for writing.
  std::filesystem::create_directories("./update/folder.bin");
  manager_.DownloadFile(servers_, "folder.bin", "./update/folder.bin", "", 10, done_.Callback(), nullptr, 4, 0, 0);
  ASSERT_EQ(Access::PendingCount(manager_), 1u);
  manager_.Pump();  // all nine starts fail within this call
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].code, -2);
  EXPECT_EQ(done_.records()[0].message, "open:(./update/folder.bin) failed,errno:5");
  EXPECT_EQ(Access::PendingCount(manager_), 0u);
  // Nothing may be left running, and the pool must be back at five: a failed start that kept its
  // curl handle would show here as a smaller pool.
  EXPECT_EQ(Access::RunningCount(manager_), 0u);
  EXPECT_EQ(Access::PoolSize(manager_), 5u);
}

// libcurl can also read file URLs, so the scheme is checked when a task starts and anything but
// http or https ends as a failed start.
TEST_F(DownloadManagerTest, ABaseUrlThatIsNotHttpFailsToStart) {
  servers_ = {"file:///etc/"};
  manager_.DownloadFile(servers_, "passwd", "./update/passwd", "", 10, done_.Callback(), nullptr, 4, 0, 0);
  manager_.Pump();
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].code, -2);
  EXPECT_EQ(done_.records()[0].message, "server address is not http or https");
}

// The two lists fail in different ways, so the message tells which one was used. A task that
// looked at the caller's vector when it started would find an http address at index 0 and could
// not give the scheme message.
TEST_F(DownloadManagerTest, ATaskKeepsTheServerListItWasQueuedWith) {
  servers_ = {"file:///etc/"};
  manager_.DownloadFile(servers_, "passwd", "./update/passwd", "", 10, done_.Callback(), nullptr, 4, 0, 0);
  // Another state switches the list before the pump starts the task.
  servers_ = {"http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/"};
  manager_.Pump();
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].message, "server address is not http or https");
}

// Cancelling resets the pause, the total and the lists and takes over the mode it is given, but
// calls no done callback. What stays is on disk: the resume record.
TEST_F(DownloadManagerTest, CancelAllEndsEverythingSilentlyAndKeepsTheRecords) {
  servers_ = {"http://127.0.0.1:9/"};
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  manager_.DownloadFile(servers_, "c.bin", "./update/c.bin", md5, 100, done_.Callback(), nullptr, 4, 0, 0);
  manager_.totalBytes = 100;
  manager_.TogglePause();
  ASSERT_TRUE(manager_.paused);
  manager_.CancelAll(kDownloadModePreDownload);
  EXPECT_EQ(done_.size(), 0u);
  EXPECT_FALSE(manager_.paused);
  EXPECT_EQ(manager_.totalBytes, 0);
  EXPECT_EQ(manager_.mode(), kDownloadModePreDownload);
  EXPECT_EQ(Access::PendingCount(manager_), 0u);
  EXPECT_EQ(Access::FileRangeCount(manager_), 0u);
  EXPECT_TRUE(Exists("./update/c.bin.cfg"));
  // Queued again, the file resumes from its record.
  manager_.DownloadFile(servers_, "c.bin", "./update/c.bin", md5, 100, done_.Callback(), nullptr, 4, 0, 0);
  // The same MD5 and size are passed again, so the record still fits. The 100 bytes lie within one
  // range, hence one pending task.
  EXPECT_EQ(Access::PendingCount(manager_), 1u);
}

// Six counts lead to three posts. The sum runs 100, 200, 300, 400, 1000; the posts carry 100, 400
// and 1000, so a count that is held back is not lost but included in the next post. Reaching the
// total posts even with no time passed.
TEST_F(DownloadManagerTest, TheCounterPostsAtMostOnceASecondAndAtTheTotal) {
  Access::SetTick(manager_, 5000);
  manager_.totalBytes = 1000;
  Access::CountBytes(manager_, 100);  // 5000 - 0 >= 1000: posted
  Access::CountBytes(manager_, 100);  // same tick: kept
  Access::SetTick(manager_, 5999);
  Access::CountBytes(manager_, 100);  // 999 ms: kept
  Access::SetTick(manager_, 6000);
  Access::CountBytes(manager_, 100);  // 1000 ms: posted
  Access::CountBytes(manager_, 600);  // the total: posted
  Access::CountBytes(manager_, -5000);  // clamped at 0, 0 ms: kept
  EXPECT_EQ(manager_.downloadedBytes, 0);
  // The recorder is flushed before its messages are read, here and in the paused test.
  window_.Flush();
  const std::vector<RecordedMessage> posted = window_.Messages(kMsgDownloadProgress);
  ASSERT_EQ(posted.size(), 3u);
  // wParam carries the total and lParam the bytes so far.
  EXPECT_EQ(posted[0].wParam, 1000);
  EXPECT_EQ(posted[0].lParam, 100);
  EXPECT_EQ(posted[1].lParam, 400);
  EXPECT_EQ(posted[2].lParam, 1000);
}

// Both reasons to post are met, as 50000 ms have passed and 10 of 10 bytes are there, so only the
// pause can hold the message back. The bytes are still counted.
TEST_F(DownloadManagerTest, TheCounterPostsNothingWhilePaused) {
  manager_.TogglePause();
  Access::SetTick(manager_, 50000);
  manager_.totalBytes = 10;
  Access::CountBytes(manager_, 10);
  EXPECT_EQ(manager_.downloadedBytes, 10);
  window_.Flush();
  EXPECT_EQ(window_.Count(kMsgDownloadProgress), 0u);
}

// A disabled pump leaves a queued task where it is: it is neither started nor failed, and its
// callback does not run.
TEST_F(DownloadManagerTest, ThePumpDoesNothingWhenDisabledOrIdle) {
  manager_.Pump();  // nothing queued
  servers_ = {"http://127.0.0.1:9/"};
  manager_.DownloadFile(servers_, "d.bin", "./update/d.bin", "", 10, done_.Callback(), nullptr, 4, 0, 0);
  manager_.Disable();
  manager_.Pump();
  EXPECT_EQ(Access::PendingCount(manager_), 1u);
  EXPECT_EQ(Access::RunningCount(manager_), 0u);
  EXPECT_EQ(done_.size(), 0u);
}

TEST_F(DownloadManagerTest, WriteTraceAppendsToTheLog) {
  // The line break is part of the text passed in; WriteTrace adds none. The whole log can be
  // compared because Init left it empty.
  manager_.WriteTrace("apply move failed file=a.pak\n");
  EXPECT_EQ(ReadFileForTest("./save/dltrace.log"), "apply move failed file=a.pak\n");
}

}  // namespace
