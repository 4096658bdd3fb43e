/*
 * Exercises BlockingRequest over real local connections, with one server type for verified
 * content, one that injects faults and logs requests, and one that returns canned replies. A
 * typical test writes files under the scratch root, starts the server it needs, fills Options and
 * passes them to Fetch. Many then read the server's log as well as the Result, to prove what was
 * sent or how early the client left. The cancellation tests run the request on a second thread and
 * clear its flag once the peer reports that it is holding.
 */
#include "net/blocking_request.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/content_server/content_server_fixture.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/canned_http_server_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

using Options = BlockingRequest::Options;
using ReplyMode = BlockingRequest::ReplyMode;

// Makes a new object per call because a handle serves one request; tests can therefore reuse one
// Options for several fetches.
BlockingRequest::Result Fetch(const Options& options) {
  BlockingRequest request;
  return request.Perform(options);
}

// A file of `size` zero bytes without writing them.
void MakeSparseFile(const std::string& path, uintmax_t size) {
  // The file has to exist first, since resize_file changes only existing files.
  WriteFileForTest(path, "");
  std::filesystem::resize_file(path, size);
}

class BlockingRequestTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. The bundle is set after
  // the start because its path comes from the running server, and it stays set until `bundle_` is
  // reset or the fixture is destroyed.
  void StartContentServer() {
    std::filesystem::create_directories(scratch_.Path("root"));
    ASSERT_TRUE(content_.Start(scratch_.Path("root"), scratch_.Path("nginx"))) << content_.error();
    bundle_ = std::make_unique<ScopedEnvironmentVariable>("CURL_CA_BUNDLE", content_.CaFile().c_str());
  }
  void StartFaultServer() {
    std::filesystem::create_directories(scratch_.Path("root"));
    ASSERT_TRUE(faults_.Start(scratch_.Path("root"), scratch_.Path("faults"))) << faults_.error();
  }

  // Declared first and so destroyed last, after both servers that were given paths inside it.
  ScratchFolder scratch_;
  ContentServer content_;
  FaultServer faults_;
  std::unique_ptr<ScopedEnvironmentVariable> bundle_;
};

TEST_F(BlockingRequestTest, KeepsTheReplyOfAVerifiedServer) {
  WriteFileForTest(scratch_.Path("root/dir/list.json"), "{\"a\": 1}");
  StartContentServer();
  Options options;
  options.url = content_.Url("dir/list.json");
  options.reply = ReplyMode::kKeep;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message << " " << result.detail;
  EXPECT_EQ(200, result.status);
  EXPECT_EQ("{\"a\": 1}", result.body);
  EXPECT_EQ("", result.message);
}

TEST_F(BlockingRequestTest, RefusesAPeerTheSystemStoreDoesNotKnow) {
  WriteFileForTest(scratch_.Path("root/a.json"), "{}");
  StartContentServer();
  // Ends the override that names the test server's CA. The null override that follows covers a
  // bundle named by the environment the tests were started in, so that verification falls back to
  // the system's store.
  bundle_.reset();
  ScopedEnvironmentVariable none("CURL_CA_BUNDLE", nullptr);
  Options options;
  options.url = content_.Url("a.json");
  options.reply = ReplyMode::kKeep;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, result.code);
  EXPECT_EQ(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), result.message);
  EXPECT_EQ("", result.body);
}

// The CA bundle stays in place, so the issuer is known and the host name is what fails. libcurl
// uses the same code for both kinds of refusal.
TEST_F(BlockingRequestTest, RefusesACertificateForAnotherHost) {
  WriteFileForTest(scratch_.Path("root/a.json"), "{}");
  StartContentServer();
  Options options;
  options.url = content_.WrongHostBaseUrl() + "a.json";
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, result.code);
}

// The boundary case: OnWrite refuses a piece only when it is larger than the room left, so a reply
// of exactly 1000 bytes passes a cap of 1000. The next test adds a single byte.
TEST_F(BlockingRequestTest, KeptReplyUpToTheCapIsWhole) {
  const std::string bytes(1000, 'x');
  WriteFileForTest(scratch_.Path("root/exact.bin"), bytes);
  StartContentServer();
  Options options;
  options.url = content_.Url("exact.bin");
  options.reply = ReplyMode::kKeep;
  options.maxReplyBytes = 1000;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message;
  EXPECT_FALSE(result.replyTooLarge);
  EXPECT_EQ(bytes, result.body);
}

TEST_F(BlockingRequestTest, ReplyDeclaredOverTheCapFails) {
  WriteFileForTest(scratch_.Path("root/big.bin"), std::string(1001, 'x'));
  StartContentServer();
  Options options;
  options.url = content_.Url("big.bin");
  options.reply = ReplyMode::kKeep;
  options.maxReplyBytes = 1000;
  BlockingRequest::Result result = Fetch(options);
  // For a declared length libcurl itself reports CURLE_FILESIZE_EXCEEDED; Perform turns that into
  // the write error expected here.
  EXPECT_EQ(CURLE_WRITE_ERROR, result.code);
  EXPECT_TRUE(result.replyTooLarge);
  EXPECT_EQ("reply larger than 1000 bytes", result.message);
  EXPECT_EQ("", result.body);
}

TEST_F(BlockingRequestTest, DefaultCapRefusesAHugeReplyAtItsHeaders) {
  // One byte over the default cap: 32 * 1024 * 1024 + 1 = 33554433 bytes.
  MakeSparseFile(scratch_.Path("root/huge.bin"), BlockingRequest::kDefaultMaxReplyBytes + 1);
  StartContentServer();
  Options options;
  options.url = content_.Url("huge.bin");
  options.reply = ReplyMode::kKeep;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_TRUE(result.replyTooLarge);
  EXPECT_EQ(CURLE_WRITE_ERROR, result.code);
  EXPECT_EQ("", result.body);
  std::vector<AccessRecord> log = content_.WaitForAccessLog(1);
  ASSERT_EQ(1u, log.size());
  // An upper bound rather than zero, because the server may have pushed some of the body into
  // socket buffers before the client closed the connection.
  EXPECT_LT(log[0].bodyBytesSent, BlockingRequest::kDefaultMaxReplyBytes);
}

// Without a Content-Length the end of the body is marked by the close, so nothing can be refused
// at the headers. The limit has to take effect while the 100000 bytes arrive, and whatever was
// kept until then must be gone from the result.
TEST_F(BlockingRequestTest, ReplyOverTheCapWithoutDeclaredLengthFails) {
  CannedHttpServer server;
  ASSERT_TRUE(server.Start([](const std::string&) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(100000, 'y');
  }));
  Options options;
  options.url = server.Url("endless");
  options.reply = ReplyMode::kKeep;
  options.maxReplyBytes = 1000;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_WRITE_ERROR, result.code);
  EXPECT_TRUE(result.replyTooLarge);
  EXPECT_EQ("", result.body);
}

TEST_F(BlockingRequestTest, ProbeGetsTheStatusOfARange) {
  WriteFileForTest(scratch_.Path("root/a.bin"), "abcdef");
  StartContentServer();
  Options options;
  options.url = content_.Url("a.bin");
  // Both ends of a range are inclusive, so this asks for one byte, the "a" of "abcdef".
  options.range = "0-0";
  options.reply = ReplyMode::kProbe;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message;
  EXPECT_EQ(206, result.status);
  // The byte does arrive, but OnWrite stops a probe without appending it.
  EXPECT_EQ("", result.body);
  std::vector<AccessRecord> log = content_.WaitForAccessLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("bytes=0-0", log[0].range);
}

// The status 200 instead of 206 shows that the whole file was on offer. The probe must still
// succeed, although libcurl ends it with a write error when OnWrite returns 0.
TEST_F(BlockingRequestTest, ProbeStopsEarlyWhenTheServerIgnoresRange) {
  const uintmax_t size = 64u * 1024u * 1024u;
  MakeSparseFile(scratch_.Path("root/big.bin"), size);
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"path": "/big.bin", "fault": "ignore_range"}])"));
  Options options;
  options.url = faults_.Url("big.bin");
  options.range = "0-0";
  options.reply = ReplyMode::kProbe;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message;
  EXPECT_EQ(200, result.status);
  std::vector<FaultRecord> log = faults_.WaitForLog(1, std::chrono::seconds(20));
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("ignore_range", log[0].fault);
  EXPECT_EQ("bytes=0-0", log[0].range);
  EXPECT_FALSE(log[0].complete);
  // A quarter of 64 MiB is 16 MiB, which leaves ample room for data already in socket buffers when
  // the client stopped reading.
  EXPECT_LT(log[0].bytes, size / 4);
}

// An HTTP error status is not a transfer error: `code` stays CURLE_OK and callers must look at
// `status`. This holds whether or not the 404 has a body, since a probe stopped by the body also
// counts as a success.
TEST_F(BlockingRequestTest, ProbeOfAMissingFileReports404) {
  StartFaultServer();
  Options options;
  options.url = faults_.Url("missing.bin");
  options.range = "0-0";
  options.reply = ReplyMode::kProbe;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message;
  EXPECT_EQ(404, result.status);
}

// --- A request under way when its flag is cleared ---

// Where the peer holds the request back: each hold outlasts what the
// request waits for on its own, so only the cleared flag ends it in time.
struct ClearedWhileRunning {
  // Also used as the test name's suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // The fault server's rules for "/a.json", and the wait it announces;
  // null: a peer that takes the connection and never answers the TLS
  // handshake (libcurl would give up after its 10 s connect time-out).
  const char* rules;
  const char* wait;
};

// The holds cover three stages: within the reply, before the answer begins and during the
// handshake. While nothing arrives OnWrite is not called, so OnProgress has to notice the cleared
// flag.
const ClearedWhileRunning kClearedWhileRunning[] = {
    {"AStalledReply", R"([{"path": "/a.json", "fault": "stall", "bytes": 10, "seconds": 30}])", "stall"},
    {"AnAnswerNotYetBegun", R"([{"path": "/a.json", "fault": "status", "delay": 30}])", "delay"},
    {"AStalledHandshake", nullptr, nullptr},
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ClearedWhileRunning& c, std::ostream* out) { *out << c.name; }

class ClearingEnabledTest : public BlockingRequestTest,
                            public ::testing::WithParamInterface<ClearedWhileRunning> {};

// The order is essential: start the thread, wait until the peer confirms the hold, clear the flag,
// then join. Clearing it earlier could end the request before it began, which is the case
// DisabledBeforeTheStartMakesNoRequest covers.
TEST_P(ClearingEnabledTest, EndsTheRequestUnderWay) {
  const ClearedWhileRunning& hold = GetParam();
  SilentListener silent;
  std::atomic<bool> enabled{true};
  Options options;
  options.reply = ReplyMode::kKeep;
  options.enabled = &enabled;
  if (hold.rules == nullptr) {
    ASSERT_TRUE(silent.ok());
    options.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/a.json";
  } else {
    WriteFileForTest(scratch_.Path("root/a.json"), std::string(1000, 'x'));
    StartFaultServer();
    ASSERT_TRUE(faults_.SetRules(hold.rules));
    options.url = faults_.Url("a.json");
  }
  BlockingRequest::Result result;
  // From here to the join there must be no ASSERT: returning early would destroy a joinable
  // std::thread, which terminates the process. `result` belongs to the request's thread until the
  // join, so it is not read before that.
  std::thread request([&] { result = Fetch(options); });
  std::string held;
  if (hold.rules == nullptr) {
    held = silent.WaitForConnection(std::chrono::seconds(20)) ? "connection" : "";
  } else {
    const std::vector<FaultWait> waits = faults_.WaitForWaits(1);
    held = waits.empty() ? "" : waits[0].wait;
  }
  // Cleared even when the wait above timed out, so that the join does not have to sit out the
  // hold; the empty `held` then fails the check below.
  enabled = false;
  request.join();
  EXPECT_EQ(hold.rules == nullptr ? "connection" : hold.wait, held) << "the request was not under way";
  EXPECT_TRUE(result.cancelled) << result.code << " " << result.message;
  EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, result.code);
  EXPECT_EQ("", result.body);
  if (hold.rules != nullptr) {
    // The server's own record confirms that the connection was really dropped, and not merely that
    // Perform returned.
    std::vector<FaultRecord> log = faults_.WaitForLog(1);
    ASSERT_EQ(1u, log.size());
    EXPECT_TRUE(log[0].aborted) << "the client left before the server's hold ended";
  }
}

// Yields names such as Holds/ClearingEnabledTest.EndsTheRequestUnderWay/AStalledReply instead of
// numbered cases.
INSTANTIATE_TEST_SUITE_P(Holds, ClearingEnabledTest, ::testing::ValuesIn(kClearedWhileRunning),
                         [](const ::testing::TestParamInfo<ClearedWhileRunning>& info) { return info.param.name; });

TEST_F(BlockingRequestTest, DisabledBeforeTheStartMakesNoRequest) {
  WriteFileForTest(scratch_.Path("root/a.json"), "{}");
  StartFaultServer();
  std::atomic<bool> enabled{false};
  Options options;
  options.url = faults_.Url("a.json");
  options.enabled = &enabled;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, result.code);
  // When nothing is logged this waits the full 300 ms, giving a request sent by mistake time to
  // show up.
  EXPECT_TRUE(faults_.WaitForLog(1, std::chrono::milliseconds(300)).empty());
}

TEST_F(BlockingRequestTest, PostsTheBodyWithHeadersAndAgent) {
  StartFaultServer();
  Options options;
  options.url = faults_.Url("track");
  options.post = true;
  options.body = "{\"event\":\"start\"}";
  // Takes the place of the form content type that libcurl adds to a POST by itself. There is no
  // space after the colon, and the server still reads the same value.
  options.headers = {"Content-Type:application/json; charset=UTF-8"};
  options.userAgent = "libcurl-agent/1.0";
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message;
  EXPECT_EQ(200, result.status);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("POST", log[0].method);
  EXPECT_EQ("{\"event\":\"start\"}", log[0].body);
  EXPECT_EQ("application/json; charset=UTF-8", log[0].headers["Content-Type"]);
  EXPECT_EQ("libcurl-agent/1.0", log[0].headers["User-Agent"]);
}

TEST_F(BlockingRequestTest, GetCarriesNoBodyAndNoAgentUnlessGiven) {
  WriteFileForTest(scratch_.Path("root/ip.txt"), "10.1.2.3");
  StartFaultServer();
  Options options;
  options.url = faults_.Url("ip.txt");
  // Set on purpose while `post` stays false: Configure must choose the GET branch and never hand
  // this text to libcurl.
  options.body = "ignored for a GET";
  options.reply = ReplyMode::kKeep;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OK, result.code) << result.message;
  EXPECT_EQ("10.1.2.3", result.body);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("GET", log[0].method);
  // Distinguishes a request without a body from one that carries an empty body.
  EXPECT_EQ(-1, log[0].bodySize);
  EXPECT_EQ(0u, log[0].headers.count("User-Agent"));
  EXPECT_EQ("", log[0].range);
}

// One handler serves three fetches: a redirect left alone, one followed to the fault server and
// one that points at ftp. The space that ends "GET /ftp " makes the match cover the whole path.
TEST_F(BlockingRequestTest, FollowsRedirectsOnlyWhenAskedAndOnlyToHttp) {
  WriteFileForTest(scratch_.Path("root/a.json"), "[1]");
  StartFaultServer();
  const std::string target = faults_.Url("a.json");
  CannedHttpServer server;
  ASSERT_TRUE(server.Start([target](const std::string& head) {
    const std::string location = head.find("GET /ftp ") == 0 ? "ftp://127.0.0.1/a.json" : target;
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
  }));

  Options options;
  options.url = server.Url("http");
  options.reply = ReplyMode::kKeep;
  BlockingRequest::Result unfollowed = Fetch(options);
  // An unfollowed redirect is an ordinary answer, so the transfer succeeds and the caller sees the
  // 302.
  EXPECT_EQ(CURLE_OK, unfollowed.code);
  EXPECT_EQ(302, unfollowed.status);

  options.followRedirects = true;
  BlockingRequest::Result followed = Fetch(options);
  EXPECT_EQ(CURLE_OK, followed.code) << followed.message;
  EXPECT_EQ(200, followed.status);
  EXPECT_EQ("[1]", followed.body);

  options.url = server.Url("ftp");
  BlockingRequest::Result refused = Fetch(options);
  // The first request was plain http, so this shows that the limit on schemes also applies to the
  // redirect's target.
  EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, refused.code);
  EXPECT_EQ("", refused.body);
}

TEST_F(BlockingRequestTest, FollowsAtMostTenRedirects) {
  CannedHttpServer server;
  // Every reply points back to the same server, so only the limit ends the chain. The server is
  // captured by reference because its address is asked for when a request comes in.
  ASSERT_TRUE(server.Start([&server](const std::string&) {
    return "HTTP/1.1 302 Found\r\nLocation: " + server.Url("again") +
           "\r\nContent-Length: 0\r\n\r\n";
  }));
  Options options;
  options.url = server.Url("first");
  options.followRedirects = true;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_TOO_MANY_REDIRECTS, result.code);
  // The first request plus the 10 redirects followed; the redirect in the eleventh reply is the
  // one refused.
  EXPECT_EQ(11, server.requests());
}

TEST_F(BlockingRequestTest, RefusesSchemesOtherThanHttp) {
  Options options;
  options.url = "file:///etc/hostname";
  // The body is kept so that a file read in spite of the rule would show up in the result.
  options.reply = ReplyMode::kKeep;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, result.code);
  EXPECT_EQ("", result.body);
}

TEST_F(BlockingRequestTest, TotalTimeOutEndsAStall) {
  WriteFileForTest(scratch_.Path("root/a.json"), "{}");
  StartFaultServer();
  ASSERT_TRUE(faults_.SetRules(R"([{"path": "/a.json", "fault": "stall", "seconds": 60}])"));
  Options options;
  options.url = faults_.Url("a.json");
  // Far shorter than the 60 s stall, so the request's own limit ends it. No `enabled` flag is
  // given, which rules out cancellation as the cause.
  options.timeoutSeconds = 1;
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, result.code);
  EXPECT_EQ(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), result.message);
  EXPECT_NE("", result.detail);
  std::vector<FaultRecord> log = faults_.WaitForLog(1);
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0].aborted) << "the client left before the stall ended";
}

TEST_F(BlockingRequestTest, RefusedConnectionIsReported) {
  int port = 0;
  {
    // Borrows a port number from a listener that is destroyed at the end of the block, leaving a
    // port that was just in use and now refuses connections.
    SilentListener closed;
    ASSERT_TRUE(closed.ok());
    port = closed.port();
  }
  Options options;
  options.url = "http://127.0.0.1:" + std::to_string(port) + "/a.json";
  BlockingRequest::Result result = Fetch(options);
  EXPECT_EQ(CURLE_COULDNT_CONNECT, result.code);
  // No answer came, so the status keeps its initial 0.
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), result.message);
}

TEST_F(BlockingRequestTest, AHandleServesOneRequest) {
  WriteFileForTest(scratch_.Path("root/a.json"), "{}");
  StartFaultServer();
  Options options;
  options.url = faults_.Url("a.json");
  BlockingRequest request;
  ASSERT_NE(nullptr, request.handle());
  EXPECT_EQ(CURLE_OK, request.Perform(options).code);
  BlockingRequest::Result again = request.Perform(options);
  EXPECT_TRUE(again.setupFailed);
  EXPECT_EQ(CURLE_FAILED_INIT, again.code);
  // Waits for a second entry that must not come: the repeated Perform has to fail before it
  // contacts the server, leaving only the first request in the log.
  EXPECT_EQ(1u, faults_.WaitForLog(2, std::chrono::milliseconds(300)).size());
}

}  // namespace
