// Test support: a real HTTPS content server (nginx, HTTP/2 over TLS) on
// 127.0.0.1 serving a folder the test writes, with a certificate authority
// of its own and an access log the test reads back.
//
//   ScratchFolder scratch;
//   WriteFileForTest(scratch.Path("root/a.bin"), bytes);
//   ContentServer server;
//   ASSERT_TRUE(server.Start(scratch.Path("root"), scratch.Path("server"))) << server.error();
//   setenv("CURL_CA_BUNDLE", server.CaFile().c_str(), 1);   // or CURLOPT_CAINFO
//   ... fetch server.Url("a.bin") ...
//   std::vector<AccessRecord> log = server.WaitForAccessLog(1);
//
// BaseUrl() is "https://127.0.0.1:PORT/"; the certificate names 127.0.0.1
// and localhost. WrongHostBaseUrl() serves the same tree with a certificate
// of the same authority for "wrong.example" only, so only the host-name
// check fails there. SlowBaseUrl() serves the same tree at the --slow-rate
// (256 KiB/s by default) per request, for transfers that must still be
// running when the test looks. nginx writes a log record just after a
// response's last byte, hence WaitForAccessLog.
//
// The server runs as the current user with everything it writes in the
// state folder; it stops with Stop(), the destructor, the end of the test
// process, or after Options::maxSeconds, whichever comes first.
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "peer_process.h"

// One line of the content server's access log.
struct AccessRecord {
  uint64_t connection = 0;           // nginx's connection serial number
  uint64_t connectionRequests = 0;  // requests so far on that connection
  std::string method;
  std::string uri;                   // as requested, with the query
  std::string range;                 // the Range header, "" without one
  int status = 0;
  uint64_t bytesSent = 0;           // with headers
  uint64_t bodyBytesSent = 0;
  std::string protocol;              // "HTTP/2.0", "HTTP/1.1"
  int port = 0;                      // https_port() or wrong_host_port()
  double msec = 0;                   // end of the request, seconds since the epoch
  double requestTime = 0;           // seconds
};

class ContentServer {
 public:
  struct Options {
    int maxSeconds = 1800;
    int64_t slowRate = 262144;  // bytes a second under SlowBaseUrl()
  };

  ContentServer() = default;
  ~ContentServer() { Stop(); }
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Serves `root`; certificates, configuration and logs go to `state`
  // (made when missing). Returns once nginx accepts connections; on failure
  // error() says why.
  bool Start(const std::string& root, const std::string& state) { return Start(root, state, Options()); }
  bool Start(const std::string& root, const std::string& state, const Options& options) {
    Stop();
    error_.clear();
    test_peers::PeerChild child;
    if (!child.Spawn({"python3", Script(), "start", "--root", root, "--state", state,
                      "--max-seconds", std::to_string(options.maxSeconds),
                      "--slow-rate", std::to_string(options.slowRate),
                      "--owner-pid", std::to_string(getpid())})) {
      error_ = "cannot run python3 " + Script();
      return false;
    }
    std::string out = child.ReadAll(std::chrono::seconds(120));
    int status = child.Wait(std::chrono::seconds(5));
    if (status < 0) child.Kill();
    Json::Value info;
    if (status != 0 || !test_peers::ParseJsonObject(out, &info)) {
      error_ = "content_server.py start failed (status " + std::to_string(status) +
               ", see its message above): " + out;
      // A half-started server is stopped by its state folder.
      state_ = state;
      Stop();
      return false;
    }
    state_ = state;
    httpsPort_ = static_cast<int>(test_peers::JsonInt(info, "https_port"));
    wrongHostPort_ = static_cast<int>(test_peers::JsonInt(info, "wrong_host_port"));
    caFile_ = test_peers::JsonText(info, "ca_file");
    certFile_ = test_peers::JsonText(info, "cert_file");
    keyFile_ = test_peers::JsonText(info, "key_file");
    accessLog_ = test_peers::JsonText(info, "access_log");
    nginxPid_ = static_cast<pid_t>(test_peers::JsonInt(info, "pid"));
    running_ = true;
    return true;
  }

  // Stops nginx and waits until it is gone. Safe to call twice.
  void Stop() {
    if (state_.empty()) return;
    test_peers::PeerChild child;
    if (child.Spawn({"python3", Script(), "stop", "--state", state_})) {
      child.ReadAll(std::chrono::seconds(30));
      if (child.Wait(std::chrono::seconds(5)) < 0) child.Kill();
    }
    state_.clear();
    running_ = false;
  }

  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  int https_port() const { return httpsPort_; }
  int wrong_host_port() const { return wrongHostPort_; }
  pid_t nginx_pid() const { return nginxPid_; }

  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(httpsPort_) + "/"; }
  std::string Url(std::string_view path) const { return BaseUrl() + std::string(Trim(path)); }
  std::string LocalhostBaseUrl() const { return "https://localhost:" + std::to_string(httpsPort_) + "/"; }
  std::string WrongHostBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(wrongHostPort_) + "/";
  }
  std::string SlowBaseUrl() const { return BaseUrl() + "slow/"; }

  // The authority's certificate (PEM): CURL_CA_BUNDLE or CURLOPT_CAINFO.
  std::string CaFile() const { return caFile_; }
  // The 127.0.0.1/localhost certificate and key, e.g. for a TLS fault server.
  std::string CertFile() const { return certFile_; }
  std::string KeyFile() const { return keyFile_; }
  std::string AccessLogPath() const { return accessLog_; }

  // Every complete record of the access log so far, oldest first.
  std::vector<AccessRecord> ReadAccessLog() const {
    std::vector<AccessRecord> records;
    if (accessLog_.empty()) return records;
    for (const Json::Value& line : test_peers::ReadJsonLines(accessLog_)) {
      AccessRecord r;
      r.connection = static_cast<uint64_t>(test_peers::JsonInt(line, "connection"));
      r.connectionRequests = static_cast<uint64_t>(test_peers::JsonInt(line, "connection_requests"));
      r.method = test_peers::JsonText(line, "method");
      r.uri = test_peers::JsonText(line, "uri");
      r.range = test_peers::JsonText(line, "range");
      r.status = static_cast<int>(test_peers::JsonInt(line, "status"));
      r.bytesSent = static_cast<uint64_t>(test_peers::JsonInt(line, "bytes_sent"));
      r.bodyBytesSent = static_cast<uint64_t>(test_peers::JsonInt(line, "body_bytes_sent"));
      r.protocol = test_peers::JsonText(line, "protocol");
      r.port = static_cast<int>(test_peers::JsonInt(line, "port"));
      r.msec = test_peers::JsonDouble(line, "msec");
      r.requestTime = test_peers::JsonDouble(line, "request_time");
      records.push_back(std::move(r));
    }
    return records;
  }

  // The records once there are at least `count`, or what there is after
  // `timeout`.
  std::vector<AccessRecord> WaitForAccessLog(size_t count,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto deadline = test_peers::Clock::now() + timeout;
    for (;;) {
      std::vector<AccessRecord> records = ReadAccessLog();
      if (records.size() >= count || test_peers::Clock::now() >= deadline) return records;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static std::string Script() { return test_peers::SourcePath("testing/content_server/content_server.py"); }
  static std::string_view Trim(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path;
  }

  std::string state_;
  std::string error_;
  bool running_ = false;
  int httpsPort_ = 0;
  int wrongHostPort_ = 0;
  pid_t nginxPid_ = 0;
  std::string caFile_;
  std::string certFile_;
  std::string keyFile_;
  std::string accessLog_;
};
