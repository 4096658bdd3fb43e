/*
 * Exercises the download manager's blocking requests and its reports against HTTP servers running
 * on the same machine. A test writes the files to be served, starts a server, sets fault rules if
 * it needs them, and then calls the manager with the list of servers. The callback has run by the
 * time a request returns, so its recorded answer can be read at once, while the server's log is
 * polled with a time limit. That log shows what the answer can't: the number of attempts, their
 * order, the headers and whether the client left early. It grows over the whole test, so later
 * counts include earlier requests.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "net/blocking_request.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/canned_http_server_for_tests.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

// The file has to exist before resize_file can grow it. The added range reads as zeros, and a file
// system with sparse files stores hardly any of it, so tests can serve many megabytes cheaply.
void MakeSparseFile(const std::string& path, uintmax_t size) {
  WriteFileForTest(path, "");
  std::filesystem::resize_file(path, size);
}

// The starting code 99 matches none of the codes the tests expect (0 and -2), so a callback that
// never ran can't pass for a result.
struct CheckAnswer {
  int calls = 0;
  int32_t userValue = 0;
  int32_t code = 99;
  std::string url;
  bool found = false;
  std::string message;
};

// Size starts at -1 because 0 is a real answer, and hadData is kept apart from data because a null
// pointer and an empty reply both leave the string empty.
struct MemoryAnswer {
  int calls = 0;
  int32_t userValue = 0;
  int32_t code = 99;
  std::string url;
  bool hadData = false;
  std::string data;
  int32_t size = -1;
  std::string message;
};

// The callback keeps the bare pointer, so the answer must outlive the request. A second call would
// overwrite the fields, which is why the tests check the number of calls before the values.
UrlCheckCallback Record(CheckAnswer* answer) {
  return [answer](int32_t userValue, int32_t code, std::string url, bool found, std::string message) {
    ++answer->calls;
    answer->userValue = userValue;
    answer->code = code;
    answer->url = std::move(url);
    answer->found = found;
    answer->message = std::move(message);
  };
}

// Copies the reply's bytes during the call, so the tests don't depend on how long the pointer
// stays valid afterwards. The explicit length keeps zero bytes in the reply; null data or a size
// of 0 leaves the string empty.
MemoryDownloadCallback Record(MemoryAnswer* answer) {
  return [answer](int32_t userValue, int32_t code, std::string url, const char* data, int32_t size,
                  std::string message) {
    ++answer->calls;
    answer->userValue = userValue;
    answer->code = code;
    answer->url = std::move(url);
    answer->hadData = data != nullptr;
    if (data != nullptr && size > 0) answer->data.assign(data, static_cast<size_t>(size));
    answer->size = size;
    answer->message = std::move(message);
  };
}

// Each test gets its own manager, folder and servers, but neither server runs until a test starts
// it. The manager is enabled by hand in place of Init, so a test that needs what Init sets up has
// to build its own manager, as the last one does.
class DownloadManagerRequestsTest : public ::testing::Test {
 protected:
  DownloadManagerRequestsTest() : manager_(&context_) {
    // The requests need no pool or multi handle; enabled is all Init would
    // give them.
    manager_.enabled = true;
  }

  // Creating the root is harmless when the test's files have already made it, and necessary when a
  // test serves no files at all. Rules are set after this call.
  void StartFaultServer() {
    std::filesystem::create_directories(scratch_.Path("root"));
    ASSERT_TRUE(faults_.Start(scratch_.Path("root"), scratch_.Path("faults"))) << faults_.error();
  }
  void StartContentServer() {
    std::filesystem::create_directories(scratch_.Path("root"));
    ASSERT_TRUE(content_.Start(scratch_.Path("root"), scratch_.Path("nginx"))) << content_.error();
    // The CA file is asked for once the server has started, and the variable has to be set before
    // the first request so that the server's certificate can be verified.
    bundle_.emplace("CURL_CA_BUNDLE", content_.CaFile().c_str());
  }
  // Two servers on one fault server, told apart by their folders.
  void UseTwoServers() { servers_ = {faults_.Url("one/"), faults_.Url("two")}; }

  // The test's thread drives the manager as thread 1 would.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  // Members are destroyed in reverse order: the servers and the manager go before the folder and
  // the context they use, and the thread role declared above goes last. Keep that order when
  // adding members.
  ScratchFolder scratch_;
  LauncherContext context_;
  DownloadManager manager_;
  FaultServer faults_;
  ContentServer content_;
  std::optional<ScopedEnvironmentVariable> bundle_;
  // The servers the test hands to the requests and downloads.
  std::vector<std::string> servers_;
};

// With an empty server list a probe just returns false; the caller must not wait for a callback. A
// fetch in the same position does call back.
TEST_F(DownloadManagerRequestsTest, ProbeWithoutServersIsRefusedWithoutAnswer) {
  CheckAnswer answer;
  EXPECT_FALSE(manager_.CheckUrl(servers_, "patchs/1/ZELT.exe.patch", "", Record(&answer), 5));
  EXPECT_EQ(0, answer.calls);
}

// Here false comes together with one callback: code -1, null data, size 0 and the bare path as the
// URL, since there is no server to put before it.
TEST_F(DownloadManagerRequestsTest, FetchWithoutServersAnswersAtOnce) {
  MemoryAnswer answer;
  EXPECT_FALSE(manager_.DownloadMemory(servers_, "get/urls?key=x", "", Record(&answer), 7));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(7, answer.userValue);
  EXPECT_EQ(-1, answer.code);
  EXPECT_EQ("get/urls?key=x", answer.url);
  EXPECT_FALSE(answer.hadData);
  EXPECT_EQ(0, answer.size);
  EXPECT_EQ("DownloadMemory URL is empty", answer.message);
}

// A 404 is a valid answer, so the code is 0 with found false. The file exists on the second server
// only, so a probe that wrongly moved on would report it as found.
TEST_F(DownloadManagerRequestsTest, ProbeAnswered404AsksNoOtherServer) {
  WriteFileForTest(scratch_.Path("root/two/a.patch"), "patch");
  StartFaultServer();
  UseTwoServers();
  CheckAnswer answer;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "a.patch", "", Record(&answer), 5));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(5, answer.userValue);
  EXPECT_EQ(0, answer.code);
  EXPECT_FALSE(answer.found);
  EXPECT_EQ(faults_.Url("one/a.patch"), answer.url);
  EXPECT_EQ("", answer.message);
  // Asks for a second entry that must not come: the wait runs its full 300 ms and returns the
  // single one.
  EXPECT_EQ(1u, faults_.WaitForLog(2, std::chrono::milliseconds(300)).size());
}

// The rule makes the first server answer 500 to everything. Three attempts there and one on the
// second server give four log entries, indexes 0 to 2 for one and 3 for two.
TEST_F(DownloadManagerRequestsTest, ProbeFailsOverToTheNextServerAfterThreeAttempts) {
  WriteFileForTest(scratch_.Path("root/one/a.patch"), "patch");
  WriteFileForTest(scratch_.Path("root/two/a.patch"), "patch");
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"path": "/one/*", "fault": "status", "status": 500}])"));
  UseTwoServers();
  CheckAnswer answer;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "a.patch", "", Record(&answer), 5));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.code);
  EXPECT_TRUE(answer.found);
  // The second base URL was given without a trailing slash and the first with one; both must be
  // joined to the file name with exactly one.
  EXPECT_EQ(faults_.Url("two/a.patch"), answer.url);
  EXPECT_EQ("", answer.message);
  std::vector<FaultRecord> log = faults_.WaitForLog(4);
  ASSERT_EQ(4u, log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(i < 3 ? "/one/a.patch" : "/two/a.patch", log[i].path);
    EXPECT_EQ("GET", log[i].method);
    // The probe asks for a single byte, so an existing file answers 206 rather than 200, and that
    // must count as found.
    EXPECT_EQ("bytes=0-0", log[i].range);
    EXPECT_EQ("libcurl-agent/1.0", log[i].headers["User-Agent"]);
  }
  EXPECT_EQ(206, log[3].status);
}

// Two servers with three attempts each make the six log entries below, and the reported URL is
// that of the sixth attempt, on the second server.
TEST_F(DownloadManagerRequestsTest, ProbeFailingEverywhereReportsTheLastAttempt) {
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"fault": "status", "status": 500}])"));
  UseTwoServers();
  CheckAnswer answer;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "a.patch", "", Record(&answer), 5));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(-2, answer.code);
  EXPECT_FALSE(answer.found);
  EXPECT_EQ(faults_.Url("two/a.patch"), answer.url);
  // A completed request with the wrong status carries libcurl's text for
  // success.
  EXPECT_EQ(curl_easy_strerror(CURLE_OK), answer.message);
  EXPECT_EQ(6u, faults_.WaitForLog(6).size());
}

TEST_F(DownloadManagerRequestsTest, ProbeOfAnUnreachableServerCarriesLibcurlsText) {
  int port = 0;
  {
    // The listener only serves to obtain a port number. Its scope ends before the request, so
    // nothing listens there any more and the connection is refused.
    SilentListener closed;
    ASSERT_TRUE(closed.ok());
    port = closed.port();
  }
  servers_ = {"http://127.0.0.1:" + std::to_string(port) + "/"};
  CheckAnswer answer;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "a.patch", "", Record(&answer), 5));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(-2, answer.code);
  EXPECT_EQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), answer.message);
}

// A non-empty body alone turns the probe from a GET into a POST; the verdict on the answer stays
// the same.
TEST_F(DownloadManagerRequestsTest, ProbeWithABodyPostsIt) {
  WriteFileForTest(scratch_.Path("root/one/a.patch"), "patch");
  StartFaultServer();
  UseTwoServers();
  CheckAnswer answer;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "a.patch", "{\"q\":1}", Record(&answer), 5));
  EXPECT_TRUE(answer.found);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("POST", log[0].method);
  EXPECT_EQ("{\"q\":1}", log[0].body);
}

// With the range ignored, the server answers 200 and begins to send all 64 MiB. The probe has its
// verdict from the first bytes and must drop the connection instead of reading on.
TEST_F(DownloadManagerRequestsTest, ProbeReadsNoMoreThanTheFirstBytesWhenRangeIsIgnored) {
  const uintmax_t size = 64u * 1024u * 1024u;
  MakeSparseFile(scratch_.Path("root/one/ZELT.exe.patch"), size);
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"fault": "ignore_range"}])"));
  UseTwoServers();
  CheckAnswer answer;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "ZELT.exe.patch", "", Record(&answer), 5));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.code);
  EXPECT_TRUE(answer.found);
  std::vector<FaultRecord> log = faults_.WaitForLog(1, std::chrono::seconds(20));
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(200, log[0].status);
  EXPECT_FALSE(log[0].complete);
  // The limit is 16 MiB rather than a few bytes because the server can hand data to the socket
  // buffers that the client never reads.
  EXPECT_LT(log[0].bytes, size / 4);
}

TEST_F(DownloadManagerRequestsTest, FetchOfAVerifiedServer) {
  WriteFileForTest(scratch_.Path("root/launcher_version_map.txt"), "{\"version\": \"1.2.3\"}");
  StartContentServer();
  servers_ = {content_.BaseUrl()};
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "launcher_version_map.txt", "", Record(&answer), 2));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(2, answer.userValue);
  EXPECT_EQ(0, answer.code);
  EXPECT_EQ(content_.Url("launcher_version_map.txt"), answer.url);
  EXPECT_EQ("{\"version\": \"1.2.3\"}", answer.data);
  // The size counts bytes of the reply: 11 up to the colon, a space, 7 for the quoted version and
  // the closing brace make 20.
  EXPECT_EQ(20, answer.size);
  EXPECT_EQ("", answer.message);
}

// The CA file is in place here as in the test above, so the failure comes from the certificate not
// matching the host and not from an unknown issuer.
TEST_F(DownloadManagerRequestsTest, FetchOfAServerWithAWrongCertificateFails) {
  WriteFileForTest(scratch_.Path("root/a.json"), "{}");
  StartContentServer();
  servers_ = {content_.WrongHostBaseUrl()};
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "a.json", "", Record(&answer), 2));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(-2, answer.code);
  EXPECT_EQ(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), answer.message);
  EXPECT_EQ(0, answer.size);
}

// A reply that isn't JSON still counts as delivered: code 0 and the full data, with the parser's
// complaint as the message. Callers that expect JSON must look at the message too.
TEST_F(DownloadManagerRequestsTest, FetchAnsweredWithNonJsonIsNotRetried) {
  WriteFileForTest(scratch_.Path("root/one/list.txt"), "<html>");
  StartFaultServer();
  UseTwoServers();
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "list.txt", "", Record(&answer), 4));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.code);
  EXPECT_EQ("<html>", answer.data);
  std::string parserError;
  // The expected text is taken from the parser itself, so the test doesn't depend on its wording.
  // 6 is the length of the sample.
  EXPECT_FALSE(IsValidJson("<html>", 6, &parserError));
  EXPECT_NE("", parserError);
  EXPECT_EQ(parserError, answer.message);
  EXPECT_EQ(1u, faults_.WaitForLog(2, std::chrono::milliseconds(300)).size());
}

// No bytes at all would not parse as JSON either, yet an empty reply must carry no parser message.
TEST_F(DownloadManagerRequestsTest, FetchOfAnEmptyReplyIsDoneWithoutComplaint) {
  WriteFileForTest(scratch_.Path("root/one/empty.txt"), "");
  StartFaultServer();
  UseTwoServers();
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "empty.txt", "", Record(&answer), 4));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.code);
  EXPECT_EQ(0, answer.size);
  EXPECT_EQ("", answer.message);
}

TEST_F(DownloadManagerRequestsTest, FetchFailsOverAndReportsTheStatus) {
  WriteFileForTest(scratch_.Path("root/two/list.json"), "[1]");
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"path": "/one/*", "fault": "status", "status": 503}])"));
  UseTwoServers();
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "list.json", "", Record(&answer), 4));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.code);
  EXPECT_EQ("[1]", answer.data);
  EXPECT_EQ(faults_.Url("two/list.json"), answer.url);
  std::vector<FaultRecord> log = faults_.WaitForLog(4);
  ASSERT_EQ(4u, log.size());
  // Unlike a probe, a fetch sends no Range header, because it wants the whole reply.
  EXPECT_EQ("", log[0].range);
  EXPECT_EQ("libcurl-agent/1.0", log[0].headers["User-Agent"]);

  // The new rule has no path, so now both servers fail. This fetch adds 3 + 3 attempts to the 4
  // already logged, which gives the 10 expected at the end.
  ASSERT_TRUE(faults_.SetRules(R"([{"fault": "status", "status": 503}])"));
  MemoryAnswer failed;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "list.json", "", Record(&failed), 4));
  ASSERT_EQ(1, failed.calls);
  EXPECT_EQ(-2, failed.code);
  // A fetch reports a wrong status as its bare number, where a probe gives libcurl's text.
  EXPECT_EQ("503", failed.message);
  EXPECT_EQ(faults_.Url("two/list.json"), failed.url);
  EXPECT_EQ(10u, faults_.WaitForLog(10).size());
}

TEST_F(DownloadManagerRequestsTest, FetchWithABodyPostsIt) {
  StartFaultServer();
  servers_ = {faults_.BaseUrl()};
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "gate", "{\"k\":2}", Record(&answer), 4));
  EXPECT_EQ(0, answer.code);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("POST", log[0].method);
  EXPECT_EQ("{\"k\":2}", log[0].body);
}

// The file is one byte over the cap of 33554432 bytes (32 * 1024 * 1024). Exceeding it counts as a
// failed attempt like others, so the only server is asked three times, and each time the transfer
// must end before the whole cap has been sent.
TEST_F(DownloadManagerRequestsTest, FetchOfAReplyOverTheCapFails) {
  MakeSparseFile(scratch_.Path("root/huge.txt"), BlockingRequest::kDefaultMaxReplyBytes + 1);
  StartContentServer();
  servers_ = {content_.BaseUrl()};
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "huge.txt", "", Record(&answer), 4));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(-2, answer.code);
  EXPECT_EQ("reply larger than 33554432 bytes", answer.message);
  EXPECT_EQ(0, answer.size);
  std::vector<AccessRecord> log = content_.WaitForAccessLog(3);
  ASSERT_EQ(3u, log.size());
  for (const AccessRecord& record : log) EXPECT_LT(record.bodyBytesSent, BlockingRequest::kDefaultMaxReplyBytes);
}

TEST_F(DownloadManagerRequestsTest, FetchOfAGrowingReplyOverTheCapFails) {
  // No declared length: the cap holds while the bytes arrive.
  CannedHttpServer server;
  const std::string huge(BlockingRequest::kDefaultMaxReplyBytes + 4096, '7');
  ASSERT_TRUE(server.Start([&huge](const std::string&) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + huge;
  }));
  servers_ = {server.BaseUrl()};
  // One attempt is enough to show the cap and spares two more transfers of over 32 MiB.
  manager_.attemptsPerServer = 1;
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "stream", "", Record(&answer), 4));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(-2, answer.code);
  EXPECT_EQ("reply larger than 33554432 bytes", answer.message);
  EXPECT_EQ(0, answer.size);
}

// True from a disabled manager doesn't promise an answer: each request returns true, and neither a
// callback nor any traffic follows. The file does exist, so a request that slipped through would
// be answered and noticed.
TEST_F(DownloadManagerRequestsTest, DisabledManagerMakesNoRequests) {
  WriteFileForTest(scratch_.Path("root/one/a.patch"), "patch");
  StartFaultServer();
  UseTwoServers();
  manager_.Disable();
  CheckAnswer check;
  MemoryAnswer memory;
  MemoryAnswer direct;
  EXPECT_TRUE(manager_.CheckUrl(servers_, "a.patch", "", Record(&check), 5));
  EXPECT_TRUE(manager_.DownloadMemory(servers_, "a.patch", "", Record(&memory), 5));
  EXPECT_TRUE(manager_.GetToMemory(faults_.Url("one/a.patch"), "", Record(&direct), 1));
  manager_.PostJson("{}", faults_.Url("track"));
  EXPECT_EQ(0, check.calls);
  EXPECT_EQ(0, memory.calls);
  EXPECT_EQ(0, direct.calls);
  EXPECT_TRUE(faults_.WaitForLog(1, std::chrono::milliseconds(300)).empty());
}

// A direct fetch takes a full URL and has no second server to turn to. Its reply isn't checked as
// JSON: the plain address below arrives with an empty message, where DownloadMemory would add the
// parser's complaint.
TEST_F(DownloadManagerRequestsTest, DirectFetchReports200AndOtherStatuses) {
  WriteFileForTest(scratch_.Path("root/ip"), "203.0.113.9");
  StartFaultServer();
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.GetToMemory(faults_.Url("ip"), "", Record(&answer), 1));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(1, answer.userValue);
  EXPECT_EQ(0, answer.code);
  EXPECT_EQ(faults_.Url("ip"), answer.url);
  EXPECT_EQ("203.0.113.9", answer.data);
  EXPECT_EQ("", answer.message);

  MemoryAnswer missing;
  EXPECT_TRUE(manager_.GetToMemory(faults_.Url("nothing"), "", Record(&missing), 1));
  ASSERT_EQ(1, missing.calls);
  EXPECT_EQ(-2, missing.code);
  EXPECT_EQ("404", missing.message);
  EXPECT_EQ(faults_.Url("nothing"), missing.url);
  // One attempt each.
  std::vector<FaultRecord> log = faults_.WaitForLog(2);
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ("libcurl-agent/1.0", log[1].headers["User-Agent"]);
}

TEST_F(DownloadManagerRequestsTest, DirectFetchAllowsFiveSecondsToConnectAndEightInAll) {
  std::atomic<bool> enabled{true};
  const BlockingRequest::Options get =
      DownloadManagerTestAccess::Requests(manager_).DirectFetchOptions("https://ip.example/", "", &enabled);
  EXPECT_EQ(5, get.connectTimeoutSeconds);
  EXPECT_EQ(8, get.timeoutSeconds);
  EXPECT_EQ("https://ip.example/", get.url);
  EXPECT_FALSE(get.post);
  EXPECT_EQ(BlockingRequest::ReplyMode::kKeep, get.reply);
  // The options carry the flag's address and not its value, so switching it off can reach a
  // transfer already under way. The flag must therefore outlive the request.
  EXPECT_EQ(&enabled, get.enabled);
  const BlockingRequest::Options post =
      DownloadManagerTestAccess::Requests(manager_).DirectFetchOptions("https://ip.example/", "{}", &enabled);
  EXPECT_TRUE(post.post);
  EXPECT_EQ("{}", post.body);
}

TEST_F(DownloadManagerRequestsTest, DirectFetchThatTimesOutAnswersWithLibcurlsText) {
  WriteFileForTest(scratch_.Path("root/ip"), "203.0.113.9");
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"fault": "stall", "seconds": 60}])"));
  // Shortens the limit to one second so that the test needn't sit out the usual eight. The
  // server's stall of 60 seconds is far longer, so the client has to be the one that gives up.
  DownloadManagerTestAccess::Requests(manager_).SetDirectFetchSecondsForTesting(1);
  MemoryAnswer answer;
  EXPECT_TRUE(manager_.GetToMemory(faults_.Url("ip"), "", Record(&answer), 1));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(-2, answer.code);
  EXPECT_EQ(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), answer.message);
  EXPECT_EQ(faults_.Url("ip"), answer.url);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0].aborted) << "the client left before the stall ended";
}

// --- Requests under way when the manager is disabled ---

enum class Request { kProbe, kFetch, kDirectFetch };

// A request the fault server holds back (each hold outlasts the request's
// own time-outs); once the server holds it, Disable ends it without an
// answer and without a further attempt on the next server.
struct DisabledWhileRunning {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  Request request;
  const char* rules;
  const char* wait;  // what the server announces when it holds the request
};

// The stalls hold a request in the middle of its body, after 10 bytes; the delay holds one that
// has received nothing yet. Disable has to end both kinds.
const DisabledWhileRunning kDisabledWhileRunning[] = {
    {"AStalledFetch", Request::kFetch, R"([{"fault": "stall", "bytes": 10, "seconds": 120}])", "stall"},
    {"AProbeWaitingForItsAnswer", Request::kProbe, R"([{"fault": "status", "delay": 120}])", "delay"},
    {"AStalledDirectFetch", Request::kDirectFetch, R"([{"fault": "stall", "bytes": 10, "seconds": 120}])", "stall"},
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// struct's raw bytes.
void PrintTo(const DisabledWhileRunning& c, std::ostream* out) { *out << c.name; }

class DisablingTest : public DownloadManagerRequestsTest,
                      public ::testing::WithParamInterface<DisabledWhileRunning> {};

// Both servers hold the file, longer than the 10 bytes sent before a stall, so a further attempt
// would reach the second server and appear as a second log entry.
TEST_P(DisablingTest, EndsTheRequestUnderWayWithoutAnswerOrFurtherAttempts) {
  const DisabledWhileRunning& held = GetParam();
  WriteFileForTest(scratch_.Path("root/one/a.json"), std::string(1000, ' '));
  WriteFileForTest(scratch_.Path("root/two/a.json"), std::string(1000, ' '));
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(held.rules));
  UseTwoServers();
  CheckAnswer check;
  MemoryAnswer memory;
  std::thread request([&] {
    // This thread makes the request as thread 1 would, while the test's
    // thread disables the manager (any thread may).
    nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
    switch (held.request) {
      case Request::kProbe:
        EXPECT_TRUE(manager_.CheckUrl(servers_, "a.json", "", Record(&check), 5));
        break;
      case Request::kFetch:
        EXPECT_TRUE(manager_.DownloadMemory(servers_, "a.json", "", Record(&memory), 4));
        break;
      case Request::kDirectFetch:
        EXPECT_TRUE(manager_.GetToMemory(faults_.Url("one/a.json"), "", Record(&memory), 1));
        break;
    }
  });
  // Disable must come after the server reports the hold. Earlier, it could stop the request before
  // it was sent, and the test would pass without having interrupted anything.
  const std::vector<FaultWait> waits = faults_.WaitForWaits(1);
  manager_.Disable();
  request.join();
  // Checked only after the join: a failed assertion returns at once, and destroying a thread that
  // is still joinable ends the whole process. The join also makes the answers readable here
  // without a lock.
  ASSERT_EQ(1u, waits.size()) << "the request was not under way";
  EXPECT_EQ(held.wait, waits[0].wait);
  EXPECT_EQ(0, check.calls);
  EXPECT_EQ(0, memory.calls);
  std::vector<FaultRecord> log = faults_.WaitForLog(2, std::chrono::milliseconds(500));
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0].aborted) << "the client left before the server's hold ended";
}

INSTANTIATE_TEST_SUITE_P(Holds, DisablingTest, ::testing::ValuesIn(kDisabledWhileRunning),
                         [](const ::testing::TestParamInfo<DisabledWhileRunning>& info) { return info.param.name; });

// PostJson chooses the form by the URL: the attribution URL gets a GET with the body appended as
// its query. The text goes out unchanged, so the caller must have escaped it already; the %20 and
// the last & arrive as given.
TEST_F(DownloadManagerRequestsTest, AttributionReportIsAGetWithTheBodyAsQuery) {
  StartFaultServer();
  manager_.attributionUrl = faults_.Url("v1/adjust");
  manager_.PostJson("activity_kind=pc_starter&event=a%20b&", manager_.GetAttributionUrl());
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("GET", log[0].method);
  EXPECT_EQ("/v1/adjust", log[0].path);
  EXPECT_EQ("activity_kind=pc_starter&event=a%20b&", log[0].query);
  EXPECT_EQ(-1, log[0].bodySize);
  EXPECT_EQ("application/json; charset=UTF-8", log[0].headers["Content-Type"]);
}

// The attribution URL is set here too, so the POST shows that the target URL decides the form. The
// query already in the tracking URL stays in place beside the body.
TEST_F(DownloadManagerRequestsTest, OtherReportsArePostedAsJson) {
  StartFaultServer();
  manager_.attributionUrl = faults_.Url("v1/adjust");
  manager_.trackingUrl = faults_.Url("track/json_track?token=0123456789abcdef01234567");
  manager_.PostJson("{\"action\":\"start\"}", manager_.trackingUrl);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("POST", log[0].method);
  EXPECT_EQ("/track/json_track", log[0].path);
  EXPECT_EQ("token=0123456789abcdef01234567", log[0].query);
  EXPECT_EQ("{\"action\":\"start\"}", log[0].body);
  EXPECT_EQ("application/json; charset=UTF-8", log[0].headers["Content-Type"]);
  EXPECT_EQ(0u, log[0].headers.count("User-Agent"));
}

// Posts are grouped by URL and keep their order within one URL: b1 is queued first but leaves
// third, after a1 and a2. Passing true as the last argument sends at once, without waiting for
// SendQueuedPost.
TEST_F(DownloadManagerRequestsTest, QueuedPostsLeaveOneACallInUrlOrder) {
  StartFaultServer();
  const std::string first = faults_.Url("a/track");
  const std::string second = faults_.Url("b/track");
  manager_.QueuePost("b1", second, false);
  manager_.QueuePost("a1", first, false);
  manager_.QueuePost("b2", second, false);
  manager_.QueuePost("a2", first, false);
  EXPECT_TRUE(faults_.WaitForLog(1, std::chrono::milliseconds(200)).empty());

  std::vector<std::string> sent;
  // Five calls for four posts: the last must find the queue empty, so it waits just 300 ms.
  // Waiting for each post to arrive before the next call makes the order in the log the order of
  // sending.
  for (int i = 0; i < 5; ++i) {
    manager_.SendQueuedPost();
    std::vector<FaultRecord> log = faults_.WaitForLog(sent.size() + 1, std::chrono::milliseconds(i < 4 ? 5000 : 300));
    if (log.size() > sent.size()) sent.push_back(log.back().path + ":" + log.back().body);
  }
  EXPECT_EQ((std::vector<std::string>{"/a/track:a1", "/a/track:a2", "/b/track:b1", "/b/track:b2"}), sent);

  manager_.QueuePost("now", second, true);
  std::vector<FaultRecord> log = faults_.WaitForLog(5);
  ASSERT_EQ(5u, log.size());
  EXPECT_EQ("now", log[4].body);
}

TEST_F(DownloadManagerRequestsTest, ShutdownDropsQueuedPosts) {
  StartFaultServer();
  manager_.QueuePost("lost", faults_.Url("track"), false);
  manager_.Shutdown();
  // Enabled again so that the silence below proves an empty queue and not merely a disabled
  // manager.
  manager_.enabled = true;
  manager_.SendQueuedPost();
  EXPECT_TRUE(faults_.WaitForLog(1, std::chrono::milliseconds(300)).empty());
}

TEST_F(DownloadManagerRequestsTest, TheTrackingTokenIsNeverWrittenAnywhere) {
  const std::string token = "feedc0ffee0123456789abcd";
  std::filesystem::create_directories(scratch_.Path("program/save"));
  // Files the manager writes by relative path land in the scratch folder, where the search below
  // finds them. The guard comes before the manager, so the manager is destroyed before the guard.
  CurrentDirectoryGuard inside(scratch_.Path("program"));
  LauncherContext context;
  DownloadManager manager(&context);
  manager.Init();
  int closedPort = 0;
  {
    SilentListener closed;
    ASSERT_TRUE(closed.ok());
    closedPort = closed.port();
  }
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"fault": "status", "status": 500}])"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The token travels in the URL, which error texts tend to quote. Two kinds of failure are
  // provoked for that reason: a refused connection here and a 500 from the fault server further
  // down.
  manager.trackingUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/track/json_track?token=" + token;
  manager.PostJson("{\"a\":\"1\"}", manager.trackingUrl);
  manager.QueuePost("{\"a\":\"2\"}", manager.trackingUrl, false);
  manager.SendQueuedPost();
  manager.trackingUrl = faults_.Url("track/json_track?token=" + token);
  manager.PostJson("{\"a\":\"3\"}", manager.trackingUrl);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // The posts leave on the report sender's thread; Shutdown drops what has
  // not left yet.
  EXPECT_EQ(1u, faults_.WaitForLog(1).size());
  manager.Shutdown();
  EXPECT_EQ(std::string::npos, out.find(token));
  EXPECT_EQ(std::string::npos, err.find(token));
  // Searches every regular file below the program folder, whatever its name, so a newly added log
  // or save file is covered without changing the test. A failure prints the file's path, not its
  // contents.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.Path("program"))) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(std::string::npos, ReadFileForTest(entry.path().string()).find(token)) << entry.path();
  }
}

}  // namespace
