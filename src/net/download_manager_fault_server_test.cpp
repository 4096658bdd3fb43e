// The download manager against a server that misbehaves on purpose
// (HTTP/1.1 only): cut answers, extra and wrong bytes, error statuses,
// stalls, throttling, ignored and misplaced ranges.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scoped_environment_for_tests.h"
#include "core/scratch_folder_for_tests.h"
#include "core/test_bytes_for_tests.h"
#include "net/download_manager.h"
#include "net/download_manager_for_tests.h"
#include "net/resume_file.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/fault_server/fault_server_fixture.h"

namespace {

using Access = DownloadManagerTestAccess;
using Clock = std::chrono::steady_clock;

class FaultServerDownloadTest : public ::testing::Test {
 protected:
  FaultServerDownloadTest() : inside_(scratch_.path()), window_(&context_) {
    std::filesystem::create_directories(scratch_.Path("save"));
    std::filesystem::create_directories(scratch_.Path("root"));
  }
  ~FaultServerDownloadTest() override {
    if (manager_) manager_->Shutdown();
  }

  void StartServer(FaultServer* server, const std::string& state) {
    ASSERT_TRUE(server->Start(scratch_.Path("root"), scratch_.Path(state))) << server->error();
  }

  DownloadManager& NewManager(long lowSpeedSeconds = 60) {
    manager_ = std::make_unique<DownloadManager>(&context_);
    manager_->stallLimits.lowSpeedSeconds = lowSpeedSeconds;
    manager_->Init();
    return *manager_;
  }

  // Puts `bytes` on the server as `name`.
  void Serve(const std::string& name, const std::string& bytes) { WriteFileForTest(scratch_.Path("root/" + name), bytes); }

  // Fetches `name` into ./update and pumps until it is reported.
  DoneRecord Fetch(DownloadManager& manager, const std::string& name, const std::string& md5, int64_t size,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) {
    DoneRecorder done;
    manager.DownloadFile(servers_, name, "./update/" + name, md5, size, done.Callback(), nullptr, 1, 0, 0);
    manager.totalBytes = size;
    EXPECT_TRUE(PumpUntil(manager, [&] { return done.size() > 0; }, timeout));
    EXPECT_EQ(done.size(), 1u);
    return done.size() > 0 ? done.records()[0] : DoneRecord{0, 99, "", "no answer"};
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  LauncherContext context_;
  MainWindowRecorder window_;
  FaultServer server_;
  std::unique_ptr<DownloadManager> manager_;
  // The servers the test hands to the requests and downloads.
  std::vector<std::string> servers_;
};

TEST_F(FaultServerDownloadTest, ACutAnswerIsContinuedFromItsNextByte) {
  const std::string bytes = TestBytes(200000, 1);
  Serve("cut.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/cut.bin", "fault": "cut", "bytes": 50000, "times": 1}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "cut.bin", Md5Of(bytes), 200000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/cut.bin"), bytes);
  const std::vector<FaultRecord> log = server_.WaitForLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].fault, "cut");
  EXPECT_EQ(log[0].range, "bytes=0-199999");
  EXPECT_EQ(log[1].range, "bytes=50000-199999");
}

TEST_F(FaultServerDownloadTest, ExtraBytesBehindTheRangeAreNotWritten) {
  const std::string bytes = TestBytes(100000, 2);
  Serve("extra.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/extra.bin", "fault": "extra", "bytes": 4096}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "extra.bin", Md5Of(bytes), 100000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/extra.bin"), bytes);
  EXPECT_EQ(server_.WaitForLog(1).size(), 1u);
}

TEST_F(FaultServerDownloadTest, WrongBytesOnOneServerAreFetchedRightFromTheNext) {
  const std::string bytes = TestBytes(150000, 3);
  Serve("wrong.bin", bytes);
  FaultServer good;
  StartServer(&server_, "faults");
  StartServer(&good, "faults-good");
  server_.SetRules(R"([{"path": "/wrong.bin", "fault": "wrong", "offset": 1000, "bytes": 3}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl(), good.BaseUrl()};
  const DoneRecord r = Fetch(manager, "wrong.bin", Md5Of(bytes), 150000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/wrong.bin"), bytes);
  EXPECT_EQ(server_.WaitForLog(3).size(), 3u) << "three attempts on the first server";
  EXPECT_EQ(good.WaitForLog(1).size(), 1u);
  EXPECT_EQ(manager.downloadedBytes, 150000) << "each wrong copy was taken off the counter";
  const std::string trace = ReadFileForTest("./save/dltrace.log");
  size_t lines = 0;
  for (size_t at = trace.find("wrong.bin:" + Md5Of(bytes) + "!="); at != std::string::npos;
       at = trace.find("wrong.bin:" + Md5Of(bytes) + "!=", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3u) << trace;
  EXPECT_FALSE(std::filesystem::exists("./update/wrong.bin.cfg"));
}

TEST_F(FaultServerDownloadTest, WrongBytesEverywhereEndWithMinusFour) {
  const std::string bytes = TestBytes(20000, 4);
  Serve("bad.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/bad.bin", "fault": "wrong"}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "bad.bin", Md5Of(bytes), 20000);
  EXPECT_EQ(r.code, -4);
  EXPECT_EQ(r.message, "check md5 error");
  EXPECT_EQ(server_.WaitForLog(3).size(), 3u);
}

TEST_F(FaultServerDownloadTest, ErrorPagesNeverReachTheFile) {
  const std::string bytes = TestBytes(30000, 5);
  Serve("gone.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/gone.bin", "fault": "status", "status": 404}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "gone.bin", Md5Of(bytes), 30000);
  EXPECT_EQ(r.code, -3);
  EXPECT_EQ(r.message, std::to_string(CURLE_WRITE_ERROR) + ",404,answer not written: status 404");
  EXPECT_EQ(server_.WaitForLog(3).size(), 3u);
  EXPECT_EQ(ReadFileForTest("./update/gone.bin").find("fault"), std::string::npos);
  EXPECT_NE(ReadFileForTest("./save/dltrace.log").find("gone.bin:23,404,"), std::string::npos);
}

TEST_F(FaultServerDownloadTest, TwoServerErrorsCostTwoAttempts) {
  const std::string bytes = TestBytes(30000, 6);
  Serve("flaky.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/flaky.bin", "fault": "status", "status": 500, "times": 2}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "flaky.bin", Md5Of(bytes), 30000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/flaky.bin"), bytes);
  EXPECT_EQ(server_.WaitForLog(3).size(), 3u);
}

TEST_F(FaultServerDownloadTest, AStallIsEndedByTheLowSpeedLimitAndRetried) {
  const std::string bytes = TestBytes(80000, 7);
  Serve("stall.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/stall.bin", "fault": "stall", "bytes": 10000, "seconds": 30, "times": 1}])");
  DownloadManager& manager = NewManager(/*lowSpeedSeconds=*/1);
  servers_ = {server_.BaseUrl()};
  const auto started = Clock::now();
  const DoneRecord r = Fetch(manager, "stall.bin", Md5Of(bytes), 80000, std::chrono::seconds(20));
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 10.0);
  EXPECT_EQ(ReadFileForTest("./update/stall.bin"), bytes);
  const std::vector<FaultRecord> log = server_.WaitForLog(2, std::chrono::seconds(10));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].range, "bytes=10000-79999") << "the retry goes on from the stall";
}

TEST_F(FaultServerDownloadTest, ASlowButProgressingTransferRunsToItsEnd) {
  const std::string bytes = TestBytes(160000, 8);
  Serve("slow.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/slow.bin", "fault": "throttle", "rate": 65536}])");
  DownloadManager& manager = NewManager(/*lowSpeedSeconds=*/1);
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "slow.bin", Md5Of(bytes), 160000, std::chrono::seconds(20));
  EXPECT_EQ(r.code, 0) << r.message;
  const std::vector<FaultRecord> log = server_.WaitForLog(1);
  EXPECT_EQ(log.size(), 1u) << "one transfer of about 2.5 s, never judged stalled";
}

TEST_F(FaultServerDownloadTest, AServerThatIgnoresRangeNeverWritesIntoAResumedFile) {
  const std::string bytes = TestBytes(100000, 9);
  Serve("resume.bin", bytes);
  // The first 40000 bytes are in place from an earlier run; the rest is
  // not there yet.
  std::string onDisk = bytes.substr(0, 40000) + std::string(60000, '\0');
  WriteFileForTest("./update/resume.bin", onDisk);
  const std::string md5 = Md5Of(bytes);
  ASSERT_TRUE(WriteResumeFile("./update/resume.bin", md5, {{0, 40000, 99999}}));
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/resume.bin", "fault": "ignore_range"}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "resume.bin", md5, 100000);
  EXPECT_EQ(r.code, -3);
  EXPECT_EQ(r.message, std::to_string(CURLE_WRITE_ERROR) +
                           ",200,answer not written: 200 (the whole file) for bytes 40000-99999");
  EXPECT_EQ(ReadFileForTest("./update/resume.bin"), onDisk) << "not a byte of the whole-file answer";
  EXPECT_EQ(server_.WaitForLog(3).size(), 3u);

  // Without the fault the same record resumes at byte 40000.
  server_.ClearRules();
  const DoneRecord again = Fetch(manager, "resume.bin", md5, 100000);
  EXPECT_EQ(again.code, 0) << again.message;
  EXPECT_EQ(ReadFileForTest("./update/resume.bin"), bytes);
  const std::vector<FaultRecord> log = server_.WaitForLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].range, "bytes=40000-99999");
}

TEST_F(FaultServerDownloadTest, AServerThatIgnoresRangeServesAWholeFileRequest) {
  const std::string bytes = TestBytes(50000, 10);
  Serve("whole.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/whole.bin", "fault": "ignore_range"}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "whole.bin", Md5Of(bytes), 50000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/whole.bin"), bytes);
}

TEST_F(FaultServerDownloadTest, AMisplacedContentRangeIsRefused) {
  const std::string bytes = TestBytes(50000, 11);
  Serve("shift.bin", bytes);
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/shift.bin", "fault": "bad_content_range", "shift": 1, "times": 1}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "shift.bin", Md5Of(bytes), 50000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/shift.bin"), bytes);
  EXPECT_EQ(server_.WaitForLog(2).size(), 2u);
}

TEST_F(FaultServerDownloadTest, AFileWithoutMd5IsDoneOnlyWhenWhole) {
  const std::string bytes = TestBytes(60000, 12);
  Serve("plain.bin", bytes);
  // A stale, longer copy is cut back.
  WriteFileForTest("./update/plain.bin", std::string(90000, 'x'));
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/plain.bin", "fault": "cut", "bytes": 100, "times": 1}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "plain.bin", "", 60000);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(ReadFileForTest("./update/plain.bin"), bytes);
  EXPECT_FALSE(std::filesystem::exists("./update/plain.bin.cfg"));
  EXPECT_EQ(server_.WaitForLog(2).size(), 2u);
}

// A wave ends with its slowest transfer: while one stalls, nothing new
// starts and every pump call returns after its idle waits; the finished
// ones are handled, and reported, as they finish.
TEST_F(FaultServerDownloadTest, AWaveWaitsForItsSlowestTransferWithoutHoldingTheTick) {
  std::vector<std::string> md5s;
  for (int i = 0; i < 6; ++i) {
    const std::string bytes = TestBytes(30000, 40 + i);
    Serve("wave/f" + std::to_string(i), bytes);
    md5s.push_back(Md5Of(bytes));
  }
  StartServer(&server_, "faults");
  server_.SetRules(R"([{"path": "/wave/f0", "fault": "stall", "bytes": 1000, "seconds": 6, "times": 1}])");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  DoneRecorder done;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "wave/f" + std::to_string(i);
    manager.DownloadFile(servers_, name, "./update/" + name, md5s[static_cast<size_t>(i)], 30000, done.Callback(),
                         nullptr, i, 0, 0);
  }
  manager.Pump();
  ASSERT_EQ(Access::RunningCount(manager), 5u);
  // The four others are soon done; the stalled one keeps the wave open.
  double longest = 0;
  const auto pumpTimed = [&] {
    const auto started = Clock::now();
    manager.Pump();
    longest = std::max(longest, std::chrono::duration<double>(Clock::now() - started).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (server_.ReadLog().size() < 4 && Clock::now() < deadline) pumpTimed();
  ASSERT_EQ(server_.ReadLog().size(), 4u) << "the stalled answer has not ended";
  for (int call = 0; call < 50; ++call) pumpTimed();
  const auto reported = Clock::now() + std::chrono::seconds(5);
  while (done.size() < 4 && Clock::now() < reported) pumpTimed();
  EXPECT_EQ(done.size(), 4u) << "finished transfers are reported without waiting for the wave";
  EXPECT_EQ(Access::PendingCount(manager), 1u);
  EXPECT_EQ(Access::RunningCount(manager), 1u);
  // Well under the 6 s stall: no pump call waits for the stalled answer.
  EXPECT_LT(longest, 2.0) << "a pump call waited for the stalled transfer";
  // The stall ends with a closed connection: one attempt, then all is done.
  ASSERT_TRUE(PumpUntil(manager, [&] { return done.size() == 6; }, std::chrono::seconds(30)));
  for (const DoneRecord& r : done.records()) EXPECT_EQ(r.code, 0) << r.name << " " << r.message;
}

// The same over TLS from a server that speaks HTTP/1.1 only: the transfers
// that wait for a multiplexing connection learn at the handshake that there
// is none and open their own.
TEST_F(FaultServerDownloadTest, AnHttps11ServerServesFiveTransfersAtOnce) {
  std::vector<std::string> md5s;
  for (int i = 0; i < 5; ++i) {
    const std::string bytes = TestBytes(30000, 60 + i);
    Serve("tls/f" + std::to_string(i), bytes);
    md5s.push_back(Md5Of(bytes));
  }
  ContentServer authority;  // for its certificate authority and certificate
  ASSERT_TRUE(authority.Start(scratch_.Path("root"), scratch_.Path("nginx"))) << authority.error();
  ScopedEnvironmentVariable bundle("CURL_CA_BUNDLE", authority.CaFile().c_str());
  FaultServer::Options options;
  options.cert_file = authority.CertFile();
  options.key_file = authority.KeyFile();
  options.rules = R"([{"path": "/tls/f0", "fault": "stall", "bytes": 1000, "seconds": 6, "times": 1}])";
  ASSERT_TRUE(server_.Start(scratch_.Path("root"), scratch_.Path("faults"), options)) << server_.error();
  ASSERT_EQ(server_.BaseUrl().rfind("https://", 0), 0u);
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  DoneRecorder done;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "tls/f" + std::to_string(i);
    manager.DownloadFile(servers_, name, "./update/" + name, md5s[static_cast<size_t>(i)], 30000, done.Callback(),
                         nullptr, i, 0, 0);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(4);
  while (server_.ReadLog().size() < 4 && Clock::now() < deadline) {
    manager.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(server_.ReadLog().size(), 4u) << "four transfers ended while the first one stalled";
  ASSERT_TRUE(PumpUntil(manager, [&] { return done.size() == 5; }, std::chrono::seconds(30)));
  for (const DoneRecord& r : done.records()) EXPECT_EQ(r.code, 0) << r.name << " " << r.message;
}

TEST_F(FaultServerDownloadTest, ManyFilesOverHttp11) {
  std::vector<std::string> md5s;
  for (int i = 0; i < 7; ++i) {
    const std::string bytes = TestBytes(40000 + static_cast<size_t>(i), 20 + i);
    Serve("h1/f" + std::to_string(i), bytes);
    md5s.push_back(Md5Of(bytes));
  }
  StartServer(&server_, "faults");
  DownloadManager& manager = NewManager();
  servers_ = {server_.BaseUrl()};
  DoneRecorder done;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "h1/f" + std::to_string(i);
    manager.DownloadFile(servers_, name, "./update/" + name, md5s[static_cast<size_t>(i)], 40000 + i, done.Callback(),
                         nullptr, i, 0, 0);
  }
  ASSERT_TRUE(PumpUntil(manager, [&] { return done.size() == 7; }));
  for (const DoneRecord& r : done.records()) EXPECT_EQ(r.code, 0) << r.name << " " << r.message;
  EXPECT_EQ(server_.WaitForLog(7).size(), 7u);
}

}  // namespace
