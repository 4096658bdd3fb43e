// The download manager against a server that misbehaves on purpose
// (HTTP/1.1 only): cut answers, extra and wrong bytes, error statuses,
// stalls, throttling, ignored and misplaced ranges.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/download_manager.h"
#include "net/resume_file.h"
#include "platform/base/thread_check.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"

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

  // The test's thread drives the manager as thread 1 would.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  LauncherContext context_;
  MainWindowRecorder window_;
  FaultServer server_;
  std::unique_ptr<DownloadManager> manager_;
  // The servers the test hands to the requests and downloads.
  std::vector<std::string> servers_;
};

// --- One file from one server, one fault each ---

struct OneFault {
  const char* name;
  const char* rules;          // the fault server's, for "/f.bin"
  size_t size = 100000;       // of the file served
  long lowSpeedSeconds = 60;  // the manager's stall limit
  bool withMd5 = true;        // false: the file is asked for without one
  size_t staleBytes = 0;      // a longer stale copy already in ./update
  int32_t code = 0;           // the done callback's
  std::string message{};      // its message, when the code is not 0
  size_t requests = 1;        // that reached the server
  // The Range of the first requests, in order; each is checked.
  std::vector<std::string> ranges{};
  // The client ended the first answer before the server's fault did.
  bool firstEndedByClient = false;
  std::string trace{};        // a text the download trace holds
};

const OneFault kOneFault[] = {
    {.name = "ACutAnswerIsContinuedFromItsNextByte",
     .rules = R"([{"path": "/f.bin", "fault": "cut", "bytes": 50000, "times": 1}])",
     .size = 200000,
     .requests = 2,
     .ranges = {"bytes=0-199999", "bytes=50000-199999"}},
    {.name = "ExtraBytesBehindTheRangeAreNotWritten",
     .rules = R"([{"path": "/f.bin", "fault": "extra", "bytes": 4096}])"},
    {.name = "WrongBytesEverywhereEndWithMinusFour",
     .rules = R"([{"path": "/f.bin", "fault": "wrong"}])",
     .size = 20000,
     .code = -4,
     .message = "check md5 error",
     .requests = 3},
    {.name = "ErrorPagesNeverReachTheFile",
     .rules = R"([{"path": "/f.bin", "fault": "status", "status": 404}])",
     .size = 30000,
     .code = -3,
     .message = std::to_string(CURLE_WRITE_ERROR) + ",404,answer not written: status 404",
     .requests = 3,
     .trace = "f.bin:" + std::to_string(CURLE_WRITE_ERROR) + ",404,"},
    {.name = "TwoServerErrorsCostTwoAttempts",
     .rules = R"([{"path": "/f.bin", "fault": "status", "status": 500, "times": 2}])",
     .size = 30000,
     .requests = 3},
    {.name = "AStallIsEndedByTheLowSpeedLimitAndRetried",
     .rules = R"([{"path": "/f.bin", "fault": "stall", "bytes": 10000, "seconds": 30, "times": 1}])",
     .size = 80000,
     .lowSpeedSeconds = 1,
     .requests = 2,
     .ranges = {"bytes=0-79999", "bytes=10000-79999"},
     .firstEndedByClient = true},
    // About 2.5 s at that rate, never judged stalled.
    {.name = "ASlowButProgressingTransferRunsToItsEnd",
     .rules = R"([{"path": "/f.bin", "fault": "throttle", "rate": 65536}])",
     .size = 160000,
     .lowSpeedSeconds = 1},
    {.name = "AServerThatIgnoresRangeServesAWholeFileRequest",
     .rules = R"([{"path": "/f.bin", "fault": "ignore_range"}])",
     .size = 50000},
    {.name = "AMisplacedContentRangeIsRefused",
     .rules = R"([{"path": "/f.bin", "fault": "bad_content_range", "shift": 1, "times": 1}])",
     .size = 50000,
     .requests = 2},
    {.name = "AFileWithoutMd5IsDoneOnlyWhenWhole",
     .rules = R"([{"path": "/f.bin", "fault": "cut", "bytes": 100, "times": 1}])",
     .size = 60000,
     .withMd5 = false,
     .staleBytes = 90000,
     .requests = 2},
};

void PrintTo(const OneFault& c, std::ostream* out) { *out << c.name; }

class OneFaultTest : public FaultServerDownloadTest, public ::testing::WithParamInterface<OneFault> {};

TEST_P(OneFaultTest, EndsAsTheFaultAllows) {
  const OneFault& fault = GetParam();
  const std::string bytes = TestBytes(fault.size, 1);
  Serve("f.bin", bytes);
  if (fault.staleBytes > 0) WriteFileForTest("./update/f.bin", std::string(fault.staleBytes, 'x'));
  StartServer(&server_, "faults");
  ASSERT_TRUE(server_.SetRules(fault.rules));
  DownloadManager& manager = NewManager(fault.lowSpeedSeconds);
  servers_ = {server_.BaseUrl()};
  const DoneRecord r = Fetch(manager, "f.bin", fault.withMd5 ? Md5Of(bytes) : "", static_cast<int64_t>(fault.size));
  EXPECT_EQ(r.code, fault.code) << r.message;
  if (fault.code == 0) {
    EXPECT_EQ(ReadFileForTest("./update/f.bin"), bytes);
    EXPECT_FALSE(std::filesystem::exists("./update/f.bin.cfg"));
  } else {
    EXPECT_EQ(r.message, fault.message);
    EXPECT_EQ(ReadFileForTest("./update/f.bin").find("fault"), std::string::npos) << "an error page was written";
  }
  const std::vector<FaultRecord> log = server_.WaitForLog(fault.requests + 1, std::chrono::milliseconds(500));
  ASSERT_EQ(log.size(), fault.requests);
  for (size_t i = 0; i < fault.ranges.size(); ++i) EXPECT_EQ(log[i].range, fault.ranges[i]) << "request " << i;
  EXPECT_NE(log[0].fault, "");
  if (fault.firstEndedByClient) {
    EXPECT_TRUE(log[0].aborted) << "the server's fault ended the answer first";
  }
  if (!fault.trace.empty()) {
    const std::string trace = ReadFileForTest("./save/dltrace.log");
    EXPECT_NE(trace.find(fault.trace), std::string::npos) << trace;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, OneFaultTest, ::testing::ValuesIn(kOneFault),
                         [](const ::testing::TestParamInfo<OneFault>& info) { return info.param.name; });

// --- Faults that take more than one fetch or server ---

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
  server_.SetRules(R"([{"path": "/wave/f0", "fault": "stall", "bytes": 1000, "seconds": 8, "times": 1}])");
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
  const auto pump = [&] {
    manager.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while ((server_.ReadLog().size() < 4 || server_.ReadWaits().empty()) && Clock::now() < deadline) pump();
  ASSERT_EQ(server_.ReadWaits().size(), 1u) << "the stall has not begun";
  for (int call = 0; call < 50; ++call) pump();
  const auto reported = Clock::now() + std::chrono::seconds(5);
  while (done.size() < 4 && Clock::now() < reported) pump();
  EXPECT_EQ(done.size(), 4u) << "finished transfers are reported without waiting for the wave";
  EXPECT_EQ(Access::PendingCount(manager), 1u);
  EXPECT_EQ(Access::RunningCount(manager), 1u);
  // No pump call waited for the stalled answer: it is still open.
  const std::vector<FaultRecord> ended = server_.ReadLog();
  EXPECT_EQ(ended.size(), 4u) << "a pump call waited for the stalled transfer";
  for (const FaultRecord& r : ended) EXPECT_NE(r.path, "/wave/f0");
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
  options.certFile = authority.CertFile();
  options.keyFile = authority.KeyFile();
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
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (server_.ReadLog().size() < 4 && Clock::now() < deadline) {
    manager.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::vector<FaultRecord> first = server_.ReadLog();
  ASSERT_GE(first.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(first[i].path, "/tls/f0") << "four transfers ended while the first one stalled";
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
