// The download manager against the real content server: nginx over HTTPS
// and HTTP/2 with a certificate authority of the test's own.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/resume_file.h"
#include "platform/base/default_message_loop.h"
#include "platform/base/thread_check.h"
#include "platform/os/file_faults.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"
#include "util/json_util.h"
#include "util/md5.h"

namespace {

using Access = DownloadManagerTestAccess;
using Clock = std::chrono::steady_clock;

std::string FileMd5(const std::string& path) {
  std::string digest;
  int64_t count = 0;
  FileMd5Hex(path, &digest, &count);
  return digest;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class ContentServerDownloadTest : public ::testing::Test {
 protected:
  ContentServerDownloadTest() : inside_(scratch_.path()), window_(&context_) {
    std::filesystem::create_directories(scratch_.Path("save"));
    std::filesystem::create_directories(scratch_.Path("root"));
  }
  ~ContentServerDownloadTest() override {
    if (manager_) manager_->Shutdown();
  }

  void StartServer() {
    ASSERT_TRUE(server_.Start(scratch_.Path("root"), scratch_.Path("nginx"))) << server_.error();
    bundle_ = std::make_unique<ScopedEnvironmentVariable>("CURL_CA_BUNDLE", server_.CaFile().c_str());
  }

  // A fresh manager over the test's context, as a new run of the launcher
  // makes it.
  DownloadManager& NewManager() {
    if (manager_) manager_->Shutdown();
    manager_ = std::make_unique<DownloadManager>(&context_);
    manager_->Init();
    return *manager_;
  }

  std::string AddFile(const std::string& name, size_t size, uint32_t seed) {
    const std::string bytes = TestBytes(size, seed);
    WriteFileForTest(scratch_.Path("root/" + name), bytes);
    return Md5Of(bytes);
  }

  void SetLimit(bool on, int32_t speed) {
    LauncherSettings settings = context_.GetSettings();
    settings.downloadLimit = on;
    settings.downloadSpeed = speed;
    context_.SetSettings(settings);
  }

  // The test's thread drives the manager as thread 1 would.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  LauncherContext context_;
  MainWindowRecorder window_;
  ContentServer server_;
  std::unique_ptr<ScopedEnvironmentVariable> bundle_;
  std::unique_ptr<DownloadManager> manager_;
  DoneRecorder done_;
  // The servers the test hands to the requests and downloads.
  std::vector<std::string> servers_;
};

TEST_F(ContentServerDownloadTest, FiveTransfersShareOneHttp2ConnectionAndTheSixthWaitsForTheWave) {
  std::vector<std::string> md5s;
  for (int i = 0; i < 6; ++i) md5s.push_back(AddFile("files/f" + std::to_string(i) + ".bin", 262144, i));
  StartServer();
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  int64_t total = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "files/f" + std::to_string(i) + ".bin";
    manager.DownloadFile(servers_, name, "./update/" + name, md5s[i], 262144, done_.Callback(), nullptr, i, 0, 0);
    total += 262144;
  }
  manager.totalBytes = total;

  manager.Pump();
  EXPECT_EQ(Access::RunningCount(manager), 5u);
  EXPECT_EQ(Access::PendingCount(manager), 1u);
  // The sixth starts once the five have ended (each is reported when its
  // bytes are on the disk and hashed, which need not be before).
  ASSERT_TRUE(PumpUntil(manager, [&] { return Access::PendingCount(manager) == 0; }));
  EXPECT_EQ(Access::RunningCount(manager), 1u);
  ASSERT_TRUE(PumpUntil(manager, [&] { return done_.size() == 6; }));

  for (const DoneRecord& r : done_.records()) {
    EXPECT_EQ(r.code, 0) << r.name << " " << r.message;
    EXPECT_EQ(r.message, "");
    const std::string path = "./update/" + r.name;
    EXPECT_EQ(FileMd5(path), md5s[static_cast<size_t>(r.userValue)]);
    EXPECT_FALSE(Exists(path + ".cfg"));
  }
  EXPECT_EQ(manager.downloadedBytes, total);
  EXPECT_EQ(Access::PoolSize(manager), 5u);

  const std::vector<AccessRecord> log = server_.WaitForAccessLog(6);
  ASSERT_EQ(log.size(), 6u);
  double waveEnd = 0;
  for (const AccessRecord& r : log) {
    EXPECT_EQ(r.protocol, "HTTP/2.0");
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.range, "bytes=0-262143");
    EXPECT_EQ(r.connection, log[0].connection) << "every transfer rides the one connection";
    if (r.uri != "/files/f5.bin") waveEnd = std::max(waveEnd, r.msec);
  }
  // nginx's times are in milliseconds.
  const auto sixth =
      std::find_if(log.begin(), log.end(), [](const AccessRecord& r) { return r.uri == "/files/f5.bin"; });
  ASSERT_NE(sixth, log.end());
  EXPECT_GE(sixth->msec - sixth->requestTime + 0.002, waveEnd) << "the sixth began before the wave had ended";
  window_.Flush();
  const std::vector<RecordedMessage> progress = window_.Messages(kMsgDownloadProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().wParam, total);
  EXPECT_EQ(progress.back().lParam, total);
}

TEST_F(ContentServerDownloadTest, ALargeFileResumesAfterAnInterruptedRunWithoutFetchingFinishedRanges) {
  const int64_t size = 40 * 1024 * 1024;
  const std::string md5 = AddFile("big.bin", static_cast<size_t>(size), 77);
  StartServer();
  const std::string path = "./update/big.bin";

  // Run 1, capped at about 8 MB/s per transfer, stops once one of the two
  // ranges is finished and the other has made progress on disk. Its clock
  // moves a second per pump call, so that the record follows every call.
  // Blocks still on their way to the disk when the stop is decided may
  // finish the second range too; then the run is made again afresh.
  SetLimit(true, 40000);
  const std::vector<DownloadRange> whole = CutIntoRanges(size, true);
  std::vector<DownloadRange> open;
  int runs = 0;
  // Outlives the managers of run 1.
  ManualClock clock;
  for (; runs < 3 && open.empty(); ++runs) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".cfg");
    if (manager_) manager_->Shutdown();
    manager_ = std::make_unique<DownloadManager>(&context_);
    manager_->SetClockForTesting(clock.AsFunction());
    manager_->Init();
    DownloadManager& manager = *manager_;
    servers_ = {server_.BaseUrl()};
    manager.DownloadFile(servers_, "big.bin", path, md5, size, done_.Callback(), nullptr, 1, 0, 0);
    EXPECT_EQ(Access::PendingCount(manager), 2u);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool stopped = false;
    while (!stopped && done_.size() == 0 && Clock::now() < deadline) {
      clock.Advance(1000);
      manager.Pump();
      Json::Value root;
      if (ReadJsonFile(path + ".cfg", &root) && root["infoList"].isArray() && root["infoList"].size() == 2) {
        int finished = 0, started = 0;
        for (int i = 0; i < 2; ++i) {
          const int64_t begin = root["infoList"][i]["begin"].asInt64();
          if (begin > whole[static_cast<size_t>(i)].end) ++finished;
          else if (begin > whole[static_cast<size_t>(i)].begin) ++started;
        }
        stopped = finished == 1 && started == 1;
      }
    }
    ASSERT_TRUE(stopped) << "the file was done first: " << done_.size();
    manager.Disable();
    manager.CancelAll(kDownloadModeGame);
    EXPECT_EQ(done_.size(), 0u);
    const std::string record = ReadFileForTest(path + ".cfg");
    if (!ReadResumeFile(path, md5, size, &open)) std::cout << "run 1 again, the record was complete: " << record << "\n";
  }
  ASSERT_EQ(open.size(), 1u);
  const DownloadRange rest = open[0];
  const DownloadRange& finished = whole[rest.index == 0 ? 1 : 0];
  ASSERT_GT(rest.begin, whole[static_cast<size_t>(rest.index)].begin);

  // Run 2, a new manager without a cap: only the rest of the open range is
  // asked for.
  SetLimit(false, 4096);
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  manager.DownloadFile(servers_, "big.bin", path, md5, size, done_.Callback(), nullptr, 2, 0, 0);
  EXPECT_EQ(Access::PendingCount(manager), 1u);
  EXPECT_EQ(manager.downloadedBytes, size - (rest.end - rest.begin + 1));
  manager.totalBytes = size;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (done_.size() == 0 && Clock::now() < deadline) {
    manager.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_.records()[0].code, 0) << done_.records()[0].message;
  EXPECT_EQ(done_.records()[0].userValue, 2);
  EXPECT_EQ(FileMd5(path), md5);
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(size));
  EXPECT_FALSE(Exists(path + ".cfg"));

  // Two requests of each first run, then the one of run 2.
  const size_t requests = 2 * static_cast<size_t>(runs) + 1;
  std::vector<AccessRecord> log = server_.WaitForAccessLog(requests);
  ASSERT_EQ(log.size(), requests);
  log.erase(log.begin(), log.end() - 3);
  const auto rangeText = [](int64_t begin, int64_t end) {
    return "bytes=" + std::to_string(begin) + "-" + std::to_string(end);
  };
  int finishedAsked = 0, openAsked = 0, restAsked = 0;
  for (const AccessRecord& r : log) {
    EXPECT_EQ(r.protocol, "HTTP/2.0");
    if (r.range == rangeText(finished.begin, finished.end)) ++finishedAsked;
    if (r.range == rangeText(whole[static_cast<size_t>(rest.index)].begin, rest.end)) ++openAsked;
    if (r.range == rangeText(rest.begin, rest.end)) ++restAsked;
  }
  EXPECT_EQ(finishedAsked, 1) << "the finished range is not fetched again";
  EXPECT_EQ(openAsked, 1);
  EXPECT_EQ(restAsked, 1);
}

TEST_F(ContentServerDownloadTest, AWrongCertificateHostFailsWithMinusThree) {
  const std::string md5 = AddFile("a.bin", 1000, 3);
  StartServer();
  DownloadManager& manager = NewManager();
  servers_ = {server_.WrongHostBaseUrl()};
  manager.DownloadFile(servers_, "a.bin", "./update/a.bin", md5, 1000, done_.Callback(), nullptr, 9, 0, 0);
  ASSERT_TRUE(PumpUntil(manager, [&] { return done_.size() == 1; }));
  EXPECT_EQ(done_.records()[0].code, -3);
  EXPECT_EQ(done_.records()[0].message.rfind(std::to_string(CURLE_PEER_FAILED_VERIFICATION) + ",0,", 0), 0u)
      << done_.records()[0].message;
  EXPECT_TRUE(server_.ReadAccessLog().empty());
  const std::string trace = ReadFileForTest("./save/dltrace.log");
  EXPECT_EQ(trace.rfind("a.bin:60,0,", 0), 0u) << trace;
  EXPECT_EQ(trace.find(server_.WrongHostBaseUrl()), std::string::npos) << "no server address in the log";
}

TEST_F(ContentServerDownloadTest, NamesArePercentEncodedAndTheExtraParameterCarriesTheTick) {
  const std::string md5a = AddFile("dir/Map 1+x.pak", 5000, 4);
  const std::string md5b = AddFile("dir/b.pak", 6000, 5);
  StartServer();
  context_.directoryOptions.useWebExtraParam = true;
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  manager.DownloadFile(servers_, "dir/Map 1+x.pak", "./update/dir/Map 1+x.pak", md5a, 5000, done_.Callback(), nullptr,
                       1, 0, 0);
  manager.DownloadFile(servers_, "dir/b.pak", "./update/dir/b.pak", md5b, 6000, done_.Callback(), nullptr, 2, 0, 0);
  ASSERT_TRUE(PumpUntil(manager, [&] { return done_.size() == 2; }));
  for (const DoneRecord& r : done_.records()) EXPECT_EQ(r.code, 0) << r.message;
  const std::vector<AccessRecord> log = server_.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  std::vector<std::string> ticks;
  for (const AccessRecord& r : log) {
    const size_t query = r.uri.find("?t=");
    ASSERT_NE(query, std::string::npos) << r.uri;
    ticks.push_back(r.uri.substr(query + 3));
    const std::string path = r.uri.substr(0, query);
    EXPECT_TRUE(path == "/dir/Map%201%2Bx.pak" || path == "/dir/b.pak") << path;
  }
  EXPECT_EQ(ticks[0], ticks[1]) << "both started in one pump call";
  EXPECT_FALSE(ticks[0].empty());
  EXPECT_EQ(ticks[0].find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(ContentServerDownloadTest, TheSpeedCapAppliesAtStartAndAChangeReachesRunningTransfers) {
  const int64_t size = 2 * 1024 * 1024;
  const std::string md5 = AddFile("capped.bin", static_cast<size_t>(size), 6);
  StartServer();
  // The test's thread is thread 1, so the change is applied at once.
  auto loop = std::make_shared<nbase::DefaultMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current(loop);
  ASSERT_TRUE(nbase::ThreadRegistry::RegisterThread(1));

  SetLimit(true, 1000);  // 204,000 bytes a second: about 10 s for the file
  manager_ = std::make_unique<DownloadManager>(&context_);
  EXPECT_EQ(Access::SpeedCap(*manager_, kDownloadModeGame), 204000);
  EXPECT_EQ(Access::SpeedCap(*manager_, kDownloadModePreDownload), 0);
  manager_->Init();
  DownloadManager& manager = *manager_;
  servers_ = {server_.BaseUrl()};
  manager.DownloadFile(servers_, "capped.bin", "./update/capped.bin", md5, size, done_.Callback(), nullptr, 1, 0, 0);
  // Uncapped, the file is here within a few pump calls.
  PumpUntil(manager, [] { return false; }, std::chrono::seconds(2));
  EXPECT_LT(manager.downloadedBytes, size) << "the cap holds the transfer back";
  EXPECT_EQ(done_.size(), 0u);

  // A pre-download limit change does not touch a game download.
  SetLimit(false, 4096);
  manager.AddSpeedSample(1000.0);
  manager.UpdateSpeedLimit(kDownloadModePreDownload);
  EXPECT_EQ(Access::SampleCount(manager), 1u);
  const auto lifted = Clock::now();
  manager.UpdateSpeedLimit(kDownloadModeGame);
  EXPECT_EQ(Access::SampleCount(manager), 0u);
  ASSERT_TRUE(PumpUntil(manager, [&] { return done_.size() == 1; }, std::chrono::seconds(30)));
  EXPECT_EQ(done_.records()[0].code, 0) << done_.records()[0].message;
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - lifted).count(), 4.0)
      << "the lifted cap reached the running transfer";
  EXPECT_EQ(FileMd5("./update/capped.bin"), md5);
  manager.Shutdown();
  manager_.reset();
  nbase::ThreadRegistry::UnregisterThread();
}

TEST_F(ContentServerDownloadTest, APausedTransferNeitherStallsOutNorPaysAnAttempt) {
  const int64_t size = 768 * 1024;
  const std::string md5 = AddFile("slow.bin", static_cast<size_t>(size), 8);
  StartServer();
  manager_ = std::make_unique<DownloadManager>(&context_);
  manager_->stallLimits.lowSpeedSeconds = 1;  // a stall would end the transfer within a second or two
  manager_->Init();
  DownloadManager& manager = *manager_;
  servers_ = {server_.SlowBaseUrl()};
  manager.DownloadFile(servers_, "slow.bin", "./update/slow.bin", md5, size, done_.Callback(), nullptr, 1, 0, 0);
  manager.totalBytes = size;
  ASSERT_TRUE(PumpUntil(manager, [&] { return manager.downloadedBytes > 0; }, std::chrono::seconds(10)));

  manager.TogglePause();
  EXPECT_TRUE(manager.paused);
  PumpUntil(manager, [] { return false; }, std::chrono::milliseconds(300));
  const int64_t heldAt = manager.downloadedBytes;
  PumpUntil(manager, [] { return false; }, std::chrono::milliseconds(2700));
  EXPECT_EQ(manager.downloadedBytes, heldAt) << "nothing arrives while paused";
  EXPECT_EQ(Access::RunningCount(manager), 1u);
  EXPECT_EQ(done_.size(), 0u);

  manager.TogglePause();  // continues
  EXPECT_FALSE(manager.paused);
  ASSERT_TRUE(PumpUntil(manager, [&] { return done_.size() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(done_.records()[0].code, 0) << done_.records()[0].message;
  EXPECT_EQ(FileMd5("./update/slow.bin"), md5);
  const std::vector<AccessRecord> log = server_.WaitForAccessLog(1);
  EXPECT_EQ(log.size(), 1u) << "one transfer, paused and continued";
  window_.Flush();
  const std::vector<RecordedMessage> paused = window_.Messages(kMsgDownloadPaused);
  ASSERT_EQ(paused.size(), 2u);
  EXPECT_EQ(paused[0].lParam, 1);
  EXPECT_EQ(paused[1].lParam, 0);
}

// A pause from inside a transfer's own callback leaves data held by libcurl;
// the continue hands it over at once, into the write callback, while the
// running list's lock is held.
TEST_F(ContentServerDownloadTest, AContinueThatDeliversHeldDataAtOnceDoesNotDeadlock) {
  const int64_t size = 4 * 1024 * 1024;
  const std::string md5 = AddFile("held.bin", static_cast<size_t>(size), 12);
  StartServer();
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  bool pausedFromCallback = false;
  manager.DownloadFile(
      servers_, "held.bin", "./update/held.bin", md5, size, done_.Callback(),
      [&](int32_t, double) {
        if (!pausedFromCallback && manager.downloadedBytes > 0) {
          pausedFromCallback = true;
          manager.TogglePause();
        }
      },
      1, 0, 0);
  manager.totalBytes = size;
  ASSERT_TRUE(PumpUntil(manager, [&] { return pausedFromCallback; }, std::chrono::seconds(10)));
  PumpUntil(manager, [] { return false; }, std::chrono::milliseconds(300));
  manager.TogglePause();  // continues, handing over what libcurl holds
  EXPECT_FALSE(manager.paused);
  ASSERT_TRUE(PumpUntil(manager, [&] { return done_.size() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(done_.records()[0].code, 0) << done_.records()[0].message;
  EXPECT_EQ(FileMd5("./update/held.bin"), md5);
}

// The disk refuses once: a flush that fails (EIO) or a write that finds the
// disk full (ENOSPC). The bytes it should have kept are fetched again from
// the last position flushed, no record ever claims them, and the file ends
// right.
TEST_F(ContentServerDownloadTest, AFailedFlushOrWriteFetchesTheRangeAgainAndNoRecordClaimsIt) {
  struct Case {
    const char* what;
    os::FileOperation operation;
    int error;
    const char* trace;
  };
  const Case cases[] = {
      {"flush", os::FileOperation::kFlush, EIO, "recv flush failed:disk.bin:errno:"},
      {"write", os::FileOperation::kWrite, ENOSPC, "recv write failed:disk.bin:"},
  };
  const int64_t size = 3 * 1024 * 1024;  // one range
  const std::string md5 = AddFile("disk.bin", static_cast<size_t>(size), 21);
  StartServer();
  const std::string path = "./update/disk.bin";
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".cfg");
    // The hook runs on a thread of the write pool.
    std::atomic<int> refused{0};
    std::atomic<int64_t> claimedAfterRefusal{-1};
    os::ScopedFileFaultsForTesting faults([&](os::FileOperation operation, const std::string& file) {
      if (file != path) return 0;
      if (operation == os::FileOperation::kFlush && refused > 0 && claimedAfterRefusal < 0) {
        // What the record claims at the next flush: nothing of what the
        // refused operation should have kept.
        Json::Value root;
        if (ReadJsonFile(path + ".cfg", &root)) claimedAfterRefusal = root["infoList"][0]["begin"].asInt64();
      }
      if (operation != c.operation || refused > 0) return 0;
      ++refused;
      return c.error;
    });
    DownloadManager& manager = NewManager();
    servers_ = {server_.BaseUrl()};
    DoneRecorder done;
    manager.DownloadFile(servers_, "disk.bin", path, md5, size, done.Callback(), nullptr, 1, 0, 0);
    manager.totalBytes = size;
    ASSERT_TRUE(PumpUntil(manager, [&] { return done.size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(done.records()[0].code, 0) << done.records()[0].message;
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(claimedAfterRefusal, 0);
    EXPECT_EQ(FileMd5(path), md5);
    EXPECT_FALSE(Exists(path + ".cfg"));
    EXPECT_NE(ReadFileForTest("./save/dltrace.log").find(c.trace), std::string::npos)
        << ReadFileForTest("./save/dltrace.log");
    EXPECT_EQ(manager.downloadedBytes, size);
    // The range was asked for twice, from its first byte both times.
    logged += 2;
    const std::vector<AccessRecord> log = server_.WaitForAccessLog(logged);
    ASSERT_EQ(log.size(), logged);
    EXPECT_EQ(log[logged - 2].range, "bytes=0-3145727");
    EXPECT_EQ(log[logged - 1].range, "bytes=0-3145727");
  }
}

}  // namespace
