/*
 * Runs the report functions against a local TLS server that records its requests, and compares
 * what arrives with the expected texts. Some tests call the Send... functions directly with fixed
 * facts, the test's own thread holding thread 1's role. Others go through the Report... wrappers
 * and start a TestFrameworkThread named engine to take the posted tasks. Its Run returns once the
 * given function has run there, so an empty Run serves as a barrier behind tasks posted earlier.
 * Checks index the server's log by position, so the order of calls and of waits decides which
 * record is examined.
 */
#include "net/event_reports.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/device_id.h"
#include "core/launcher_context.h"
#include "core/report_hooks.h"
#include "core/system_info.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/base/waitable_event.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/event_report_facts_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"
#include "util/paths.h"

namespace {

using std::chrono::milliseconds;

// Goes into the tracking URL's query in SetUp. It must be distinctive text, because one test
// searches captured output and files for it.
constexpr char kToken[] = "feedc0ffee0123456789abcd";

// A body that does not parse fails the test without ending it, and the body is printed. The caller
// then goes on with whatever the parser left in the value.
Json::Value ParseRecord(const std::string& body) {
  Json::Value record;
  EXPECT_TRUE(ParseJsonText(body, &record, nullptr)) << body;
  return record;
}

// `text` follows `pattern`, where "d" stands for one decimal digit and any
// other character for itself.
bool HasDigitsAndSeparators(const std::string& text, const std::string& pattern) {
  // Equal lengths are required first, which also keeps pattern[i] in range below.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // For "dddd-dd-dd", index 4 must be '-' and indexes 0 to 3 must be digits, so "2031-07-04"
    // passes and "2031/07/04" fails at index 4.
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

// The server logs a request when its answer has ended; the order of the
// requests is their order of arrival.
std::vector<FaultRecord> ByArrival(std::vector<FaultRecord> log) {
  // Stable, so that requests with equal times keep the order in which they were logged.
  std::stable_sort(log.begin(), log.end(), [](const FaultRecord& a, const FaultRecord& b) { return a.time < b.time; });
  return log;
}

// inet_pton returns 1 only for a complete dotted IPv4 address; an empty string or a host name
// gives 0.
bool IsIpv4Literal(const std::string& text) {
  in_addr address;
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// A recording HTTPS sink for the tracking and attribution endpoints (the
// fault server over TLS, with the content server's test authority), and a
// manager over the test's own context that reports to it.
class EventReportsTest : public ::testing::Test {
 protected:
  // The authority's server (nginx) is made once for the suite; each test
  // has a sink of its own.
  static void SetUpTestSuite() {
    authorityFolder_ = std::make_unique<ScratchFolder>();
    authority_ = std::make_unique<ContentServer>();
    std::filesystem::create_directories(authorityFolder_->Path("root"));
    // A failed start is only remembered here. SetUp asserts on the text, so that each test reports
    // the reason itself.
    if (!authority_->Start(authorityFolder_->Path("root"), authorityFolder_->Path("nginx"))) {
      authorityError_ = authority_->error();
    }
  }
  static void TearDownTestSuite() {
    // The server goes before the folder that holds its root and its working files.
    authority_.reset();
    authorityFolder_.reset();
  }

  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without a
    // certificate or a sink.
    ASSERT_TRUE(authorityError_.empty()) << authorityError_;
    std::filesystem::create_directories(scratch_.Path("root"));
    // The token test makes "program" its current directory and searches it afterwards.
    std::filesystem::create_directories(scratch_.Path("program/save"));
    FaultServer::Options options;
    options.certFile = authority_->CertFile();
    options.keyFile = authority_->KeyFile();
    ASSERT_TRUE(sink_.Start(scratch_.Path("root"), scratch_.Path("sink"), options)) << sink_.error();
    // Names the authority's CA file for the HTTPS client, since the sink's certificate comes from
    // the test authority. It is set before any request is made and stays set until the fixture
    // goes.
    bundle_.emplace("CURL_CA_BUNDLE", authority_->CaFile().c_str());
    manager_.enabled = true;
    // The query is already part of the URL, so tests can check that the token arrives unchanged
    // with each tracking post.
    manager_.trackingUrl = sink_.Url(std::string("track/json_track?token=") + kToken);
    manager_.attributionUrl = sink_.Url("v1/adjust");
  }

  // No further record within a short wait.
  void ExpectNothingMoreThan(size_t count) {
    // Asks for one record more than expected and lets the wait run out. Both a surplus and a
    // missing record fail the comparison. Each use costs about 300 ms when it passes.
    EXPECT_EQ(sink_.WaitForLog(count + 1, milliseconds(300)).size(), count);
  }

  static std::unique_ptr<ScratchFolder> authorityFolder_;
  static std::unique_ptr<ContentServer> authority_;
  static std::string authorityError_;

  // The test's thread drives the manager as thread 1 would.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  ScratchFolder scratch_;
  // A context of the test's own, so settings and addresses changed here do not reach
  // LauncherContext::Instance().
  LauncherContext context_;
  std::optional<ScopedEnvironmentVariable> bundle_;
  FaultServer sink_;
  // Declared last: its report sender stops before the sink and the
  // environment go.
  DownloadManager manager_{&context_};
};

std::unique_ptr<ScratchFolder> EventReportsTest::authorityFolder_;
std::unique_ptr<ContentServer> EventReportsTest::authority_;
std::string EventReportsTest::authorityError_;

TEST_F(EventReportsTest, RecordsSentAtOnceReachTheirEndpointsExactly) {
  // Fixed facts replace the clock and the machine's values, which is what allows the bodies to be
  // compared with constant texts.
  const ReportFacts facts = GoldenReportFacts();
  SendLauncherDetailReport(manager_, facts, "15", "1.500", "2.250", "90");
  SendAttributionEvent(manager_, facts, "click_launch_pause_game", "1.500", "2.250", "90");
  SendLauncherStepReport(manager_, facts, "Disk full", "0.500", "1.000", "Exception", "Update",
                         /*sendNow=*/true);
  // The three sends are made in this order, and the log is indexed by it: detail, attribution
  // event, step.
  const std::vector<FaultRecord> log = sink_.WaitForLog(3);
  ASSERT_EQ(log.size(), 3u);

  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/track/json_track");
  EXPECT_EQ(log[0].query, std::string("token=") + kToken);
  EXPECT_EQ(log[0].headers.at("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(log[0].body, kGoldenDetailPause);

  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].path, "/v1/adjust");
  EXPECT_EQ(log[1].query, kGoldenAttributionPause);
  // The attribution event carries everything in its query; -1 is what the log holds for this GET,
  // which has no body.
  EXPECT_EQ(log[1].bodySize, -1);
  EXPECT_EQ(log[1].headers.at("Content-Type"), "application/json; charset=UTF-8");

  EXPECT_EQ(log[2].method, "POST");
  EXPECT_EQ(log[2].query, std::string("token=") + kToken);
  EXPECT_EQ(log[2].body, kGoldenStepException);
  ExpectNothingMoreThan(3);
}

TEST_F(EventReportsTest, QueuedRecordsLeaveOnlyThroughSendQueuedPostOneACall) {
  const ReportFacts facts = GoldenReportFacts();
  SendUiClickReport(manager_, facts, "Click_Button", "Install");
  SendSettingsReport(manager_, facts, "", "", 4096, 0);
  SendLauncherStepReport(manager_, facts, "Disk full", "0.500", "1.000", "Exception", "Update",
                         /*sendNow=*/false);
  // All three records have been handed over by now, so an empty log shows that they wait in the
  // queue.
  ExpectNothingMoreThan(0);

  const std::vector<std::string> golden = {kGoldenUiClickInstall, kGoldenSettingsSpeedOnly,
                                           kGoldenStepException};
  // Call i must bring the log to exactly i + 1 records: after the second call (i = 1) there are
  // two, and the newest, log[1], is the settings record. This checks first-in, first-out order as
  // well as one record a call.
  for (size_t i = 0; i < golden.size(); ++i) {
    manager_.SendQueuedPost();
    const std::vector<FaultRecord> log = sink_.WaitForLog(i + 1);
    ASSERT_EQ(log.size(), i + 1);
    EXPECT_EQ(log[i].method, "POST");
    EXPECT_EQ(log[i].path, "/track/json_track");
    EXPECT_EQ(log[i].query, std::string("token=") + kToken);
    EXPECT_EQ(log[i].body, golden[i]);
    ExpectNothingMoreThan(i + 1);
  }
  // The queue is empty now, and a further call must send nothing.
  manager_.SendQueuedPost();
  ExpectNothingMoreThan(golden.size());
}

TEST_F(EventReportsTest, ASendAtOnceDoesNotHoldTheEngineThread) {
  WriteFileForTest(scratch_.Path("root/ip.txt"), "203.0.113.9\n");
  // The tracking endpoint takes the post and holds its answer back.
  ASSERT_TRUE(sink_.SetRules(R"([{"path": "/held/*", "delay": 60}])"));
  // Set before the engine thread starts, so the tasks posted to it find the slow URL.
  manager_.trackingUrl = sink_.Url(std::string("held/json_track?token=") + kToken);
  TestFrameworkThread engine(kMiscThreadId);
  ReportLauncherDetail(context_, manager_, "18", "", "", "");
  ReportAttributionEvent(context_, manager_, "click_launch_play_game", "", "", "");

  // While the post is held, thread 1 goes on with its next request.
  int32_t lookupCode = 99;
  // This runs behind the two report tasks, so both texts have been handed over by then. If handing
  // over waited for the answer, the lookup could not start until the 60-second delay had passed.
  engine.Run([&] {
    manager_.GetToMemory(sink_.Url("ip.txt"), "",
                         [&lookupCode](int32_t, int32_t code, std::string, const char*, int32_t, std::string) {
                           lookupCode = code;
                         },
                         0);
  });
  // The start value 99 is no result of the lookup, so 0 shows that the callback ran with success
  // before Run returned.
  EXPECT_EQ(lookupCode, 0);
  std::vector<FaultRecord> log = sink_.ReadLog();
  // The held post is not in the log, because a request is logged only when its answer has ended.
  // The event is not there either, as it waits behind that post.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, "/ip.txt");

  // Shutdown ends the held post (or drops it, should it not have left yet)
  // and drops the event waiting behind it: nothing is answered after that.
  manager_.Disable();
  // Shutdown runs on the engine thread, which drives the manager in this test.
  engine.Run([this] { manager_.Shutdown(); });
  // One or two entries are both correct: the second exists only if the held post had already left.
  // The wait may therefore run its full three seconds.
  log = sink_.WaitForLog(2, milliseconds(3000));
  ASSERT_LE(log.size(), 2u);
  // Starts at 1 to pass over the ip.txt lookup. With a single entry the body does not run.
  for (size_t i = 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].path, "/held/json_track");
    EXPECT_TRUE(log[i].aborted);
    EXPECT_EQ(log[i].status, 0);
  }
}

TEST_F(EventReportsTest, WrappersCopyTheContextAtTheCallAndBuildOnTheEngineThread) {
  TestFrameworkThread engine(kMiscThreadId);
  LauncherSettings settings = context_.GetSettings();
  settings.languageCode = "fr";
  settings.downloadSpeed = 1234;
  context_.SetSettings(settings);
  context_.SetIp("198.51.100.1");
  context_.SetLocalGameVersion("10077_5_3");

  // Thread 1 is busy while the wrapper is called and the context changes.
  nbase::WaitableEvent busy;
  ASSERT_TRUE(nbase::ThreadRegistry::PostTask(kMiscThreadId, [&busy] { busy.Wait(); }));
  ReportLauncherDetail(context_, manager_, "18", "", "", "");
  ReportLauncherStep(context_, manager_, "", "", "", "", "Play", /*sendNow=*/true);
  context_.SetIp("198.51.100.2");
  settings.languageCode = "it";
  context_.SetSettings(settings);
  // Must come before engine.Run, which would otherwise wait for ever behind the blocked task.
  busy.Signal();
  engine.Run([] {});

  const std::vector<FaultRecord> log = sink_.WaitForLog(2);
  ASSERT_EQ(log.size(), 2u);
  const Json::Value detail = ParseRecord(log[0].body);
  EXPECT_EQ(detail["action_id"].asString(), "18");
  EXPECT_EQ(detail["ip"].asString(), "198.51.100.1");
  EXPECT_EQ(detail["language"].asString(), "fr");
  EXPECT_EQ(detail["game_version"].asString(), "10077_5_3");
  // The machine's values are not known in advance, so they are compared with what the same
  // functions return here.
  EXPECT_EQ(detail["cpu"].asString(), GetCpuName());
  EXPECT_EQ(detail["system_ver"].asString(), GetWindowsVersion());
  EXPECT_EQ(detail["machine_guid"].asString(),
            ReadRegistryString(L"SOFTWARE\\Microsoft\\Cryptography\\", "MachineGuid"));
  // The speed argument was empty, and the detail record then leaves the member out.
  EXPECT_FALSE(detail.isMember("speed"));
  const std::string date = detail["event_date"].asString();
  EXPECT_TRUE(HasDigitsAndSeparators(date, "dddd-dd-dd")) << date;
  EXPECT_TRUE(HasDigitsAndSeparators(detail["event_time"].asString(), "dddd-dd-dd dd:dd:dd"))
      << detail["event_time"].asString();
  // The date is 10 characters long, so this compares the first 10 of event_time with it. Both
  // members must come from one moment, even around midnight.
  EXPECT_EQ(detail["event_time"].asString().substr(0, date.size()), date);

  const Json::Value step = ParseRecord(log[1].body);
  // The step was passed as "Play" and arrives in lower case.
  EXPECT_EQ(step["step"].asString(), "play");
  EXPECT_EQ(step["pc_id"].asString(), GetDeviceId());
  EXPECT_EQ(step["ip"].asString(), "198.51.100.1");
  EXPECT_EQ(step["limit_speed"].asString(), "1234");
  EXPECT_EQ(step["install_launcher_path"].asString(), GetModuleDirectory());
  EXPECT_EQ(step["lowest_speed_location"].asString(), "");
  EXPECT_FALSE(step.isMember("if_install_play"));
}

TEST_F(EventReportsTest, AUiClickWaitsInTheQueueOfTheEngineThread) {
  TestFrameworkThread engine(kMiscThreadId);
  ReportUiClick(context_, manager_, "click_button", "Install");
  ReportSettings(context_, manager_, "1", "", 0, 0);
  // Waits until both wrapper tasks have run, so that the empty log below means "queued" and not
  // "not yet built".
  engine.Run([] {});
  ExpectNothingMoreThan(0);
  engine.Run([this] { manager_.SendQueuedPost(); });
  const std::vector<FaultRecord> log = sink_.WaitForLog(1);
  ASSERT_EQ(log.size(), 1u);
  const Json::Value click = ParseRecord(log[0].body);
  EXPECT_EQ(click["action"].asString(), "install");
  EXPECT_EQ(click["uitype"].asString(), "click_button");
  EXPECT_EQ(click["pc_id"].asString(), GetDeviceId());
  engine.Run([this] { manager_.SendQueuedPost(); });
  // The settings record was reported second and must leave with the second call.
  ASSERT_EQ(sink_.WaitForLog(2).size(), 2u);
  EXPECT_EQ(ParseRecord(sink_.ReadLog()[1].body)["if_autostart"].asString(), "1");
}

// The fixture gives the test's thread the role of thread 1, but no engine thread runs to take
// posted tasks.
TEST_F(EventReportsTest, WithoutTheEngineThreadAReportIsDropped) {
  ReportUiClick(context_, manager_, "click_button", "play");
  ReportLauncherDetail(context_, manager_, "18", "", "", "");
  ReportAttributionEvent(context_, manager_, "click_launch_play_game", "", "", "");
  // Shows that the click did not reach the queue either, since a queued record would leave here.
  manager_.SendQueuedPost();
  ExpectNothingMoreThan(0);
}

TEST_F(EventReportsTest, PublicIpAnswerSetsTheAddressAndSendsTheStartPair) {
  WriteFileForTest(scratch_.Path("root/ip.txt"), "203.0.113.9\r\n");
  WriteFileForTest(scratch_.Path("root/page.html"), "<html>captive portal</html>\n");
  // May be "" on a host without a resolvable name; the fallback cases then expect "".
  const std::string local = GetLocalIp();
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ip.txt", "203.0.113.9"},
      {"page.html", local},     // not an address
      {"missing.txt", local},   // 404
  };
  TestFrameworkThread engine(kMiscThreadId);
  // The sink's log grows across the cases, so this total also locates the records of the current
  // one.
  size_t records = 0;
  for (const Case& c : cases) {
    // Clears the address, so that one left by the case before cannot satisfy the check.
    context_.SetIp("");
    engine.Run([this, &c] { manager_.GetToMemory(sink_.Url(c.name), "", PublicIpCallback(context_, manager_), 3); });
    // Lets tasks posted during the lookup finish before the address is read.
    engine.Run([] {});
    EXPECT_EQ(context_.GetIp(), c.expected) << c.name;
    // The lookup itself, then the detail and the event.
    records += 3;
    const std::vector<FaultRecord> log = sink_.WaitForLog(records);
    ASSERT_EQ(log.size(), records) << c.name;
    // In the second case records is 6: log[3] is the lookup, log[4] the detail and log[5] the
    // event.
    const FaultRecord& detail = log[records - 2];
    const FaultRecord& event = log[records - 1];
    const Json::Value record = ParseRecord(detail.body);
    EXPECT_EQ(record["action_id"].asString(), "13");
    EXPECT_EQ(record["ip"].asString(), c.expected);
    EXPECT_FALSE(record.isMember("speed"));
    EXPECT_EQ(event.method, "GET");
    EXPECT_NE(event.query.find("&ip_address=" + EncodeQueryComponent(c.expected) + "&"), std::string::npos);
    // cpu_type follows the event name directly, so no event value stands between them.
    EXPECT_NE(event.query.find("&event_name=click_launch_start_open&cpu_type="), std::string::npos) << event.query;
  }
  // A failed lookup (code below 0) falls back the same way.
  context_.SetIp("");
  // A valid address is passed together with the failure code, to show that the code decides and
  // the data is ignored.
  const std::string reply = "203.0.113.10";
  engine.Run([&] {
    OnPublicIpResult(context_, manager_, 0, -2, "", reply.data(), static_cast<int32_t>(reply.size()), "timeout");
  });
  EXPECT_EQ(context_.GetIp(), local);
  // Two more records and not three, because the callback is called directly and no lookup request
  // reaches the sink.
  EXPECT_EQ(sink_.WaitForLog(records + 2).size(), records + 2);
}

TEST_F(EventReportsTest, WithoutAnEndpointTheLookupAsksNobodyAndTakesTheLocalAddress) {
  const std::string local = GetLocalIp();
  ASSERT_TRUE(manager_.publicIpUrl.empty());
  TestFrameworkThread engine(kMiscThreadId);
  // Neither empty nor an address, so a value that was never assigned cannot pass for a result.
  std::string atReturn = "unset";
  context_.SetIp("");
  engine.Run([&] {
    LookUpPublicIp(context_, manager_);
    // Read in the same task, straight after the call, so an answer delivered by a later task would
    // not be seen here.
    atReturn = context_.GetIp();
  });
  // Decided at once, as a failed lookup is: the local address and the pair.
  EXPECT_EQ(atReturn, local);
  const std::vector<FaultRecord> log = ByArrival(sink_.WaitForLog(2));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(ParseRecord(log[0].body)["action_id"].asString(), "13");
  EXPECT_EQ(log[1].path, "/v1/adjust");
  ExpectNothingMoreThan(2);
}

TEST_F(EventReportsTest, ThePublicIpLookupNeverHoldsTheEngineThread) {
  // The echo endpoint answers after two seconds.
  WriteFileForTest(scratch_.Path("root/ip/echo.txt"), "203.0.113.9\r\n");
  ASSERT_TRUE(sink_.SetRules(R"([{"path": "/ip/*", "delay": 2}])"));
  manager_.publicIpUrl = sink_.Url("ip/echo.txt");
  TestFrameworkThread engine(kMiscThreadId);
  context_.SetIp("");
  std::string atReturn = "unset";
  engine.Run([&] {
    LookUpPublicIp(context_, manager_);
    // Still empty at this point, since the answer takes two seconds and can only be handled in a
    // later task.
    atReturn = context_.GetIp();
  });
  EXPECT_EQ(atReturn, "") << "thread 1 waited for the answer";
  // The answer reaches thread 1 later, as a task of its own.
  std::string ip;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Polls for at most 15 seconds, well above the two-second delay. Each Run is a task of its own,
  // so the answer's task can get its turn between two polls.
  while (std::chrono::steady_clock::now() < deadline) {
    engine.Run([&] { ip = context_.GetIp(); });
    if (!ip.empty()) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(ip, "203.0.113.9");
  const std::vector<FaultRecord> log = ByArrival(sink_.WaitForLog(3));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].path, "/ip/echo.txt");
  EXPECT_EQ(log[0].method, "GET");
  const Json::Value detail = ParseRecord(log[1].body);
  EXPECT_EQ(detail["action_id"].asString(), "13");
  EXPECT_EQ(detail["ip"].asString(), "203.0.113.9");
  EXPECT_NE(log[2].query.find("&ip_address=203.0.113.9&"), std::string::npos) << log[2].query;
}

TEST_F(EventReportsTest, InstalledHooksRouteTheCoreAndManagerReports) {
  // The core's hooks are shared by the whole process, so they are kept here and put back at the
  // end.
  const ReportHooks saved = GetReportHooks();
  int speedLimitCalls = 0;
  // Set before InstallReportHooks, so the count of 1 below proves that this hook was left in
  // place.
  GetReportHooks().updateSpeedLimit = [&speedLimitCalls](int) { ++speedLimitCalls; };
  InstallReportHooks(context_, manager_);
  GetReportHooks().updateSpeedLimit(0);
  EXPECT_EQ(speedLimitCalls, 1);
  {
    TestFrameworkThread engine(kMiscThreadId);
    // These two are reported first but only queued, so they arrive last, as log[3] and log[4].
    GetReportHooks().reportSettings("", "2", 4096, 0);
    GetReportHooks().reportLauncherStep("rungame", "", "", "", "pre_install", false);
    engine.Run([this] {
      manager_.reports.launcherDetail("17", "1.000", "2.000", "30");
      manager_.reports.attributionEvent("download_game_finish", "1.000", "2.000", "30");
      manager_.reports.launcherStep("", "1.000", "2.000", "pause", "", true);
    });
    // The manager's hooks lead to the wrappers, which post tasks of their own; this waits for
    // those.
    engine.Run([] {});
    // The three immediate reports must be logged before the queued ones are released, or the
    // indexes below would not be fixed.
    ASSERT_EQ(sink_.WaitForLog(3).size(), 3u);
    engine.Run([this] {
      manager_.SendQueuedPost();
      manager_.SendQueuedPost();
    });
  }
  const std::vector<FaultRecord> log = sink_.WaitForLog(5);
  ASSERT_EQ(log.size(), 5u);
  const Json::Value detail = ParseRecord(log[0].body);
  EXPECT_EQ(detail["action_id"].asString(), "17");
  EXPECT_EQ(detail["download_time"].asString(), "30");
  EXPECT_NE(log[1].query.find("&event_value3=30&"), std::string::npos);
  EXPECT_EQ(ParseRecord(log[2].body)["action_type"].asString(), "pause");
  const Json::Value settings = ParseRecord(log[3].body);
  EXPECT_EQ(settings["close_set"].asString(), "2");
  // An empty autostart argument leaves its member out, while the close setting given as "2" is
  // written.
  EXPECT_FALSE(settings.isMember("if_autostart"));
  const Json::Value step = ParseRecord(log[4].body);
  EXPECT_EQ(step["step"].asString(), "pre_install");
  // The text "rungame" was passed as printInfo, yet print_info is empty in this record and
  // if_install_play is "-1".
  EXPECT_EQ(step["print_info"].asString(), "");
  EXPECT_EQ(step["if_install_play"].asString(), "-1");
  // The replaced hooks refer to the local counter, the context and the manager of this test, so
  // they must not stay behind.
  GetReportHooks() = saved;
  manager_.reports = DownloadReports();
}

TEST_F(EventReportsTest, TheTrackingTokenIsWrittenNowhere) {
  // A file written under a relative path would land in the folder that is searched below.
  CurrentDirectoryGuard inside(scratch_.Path("program"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    TestFrameworkThread engine(kMiscThreadId);
    ReportLauncherDetail(context_, manager_, "14", "", "", "");
    ReportUiClick(context_, manager_, "click_button", "install");
    // Runs behind the task that queues the click, so the queued path is exercised as well as the
    // immediate one.
    engine.Run([this] { manager_.SendQueuedPost(); });
  }
  // Read after the engine thread's scope has closed, so that its output is included.
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find(kToken), std::string::npos);
  EXPECT_EQ(err.find(kToken), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.Path("program"))) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadFileForTest(entry.path().string()).find(kToken), std::string::npos) << entry.path();
  }
  // Confirms that both reports were really sent with the token's URL; without this, the searches
  // could pass because nothing happened.
  EXPECT_EQ(sink_.WaitForLog(2).size(), 2u);
}

TEST(LocalIpTest, IsADottedIpv4AddressOrEmpty) {
  // The result depends on the host, so only its form is checked, and "" is accepted.
  const std::string address = GetLocalIp();
  EXPECT_TRUE(address.empty() || IsIpv4Literal(address)) << address;
}

}  // namespace
