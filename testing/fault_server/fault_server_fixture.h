// Test support: an HTTP/1.1 server on 127.0.0.1 that serves a folder the
// test writes and misbehaves where the test's rules say (cut, extra, wrong,
// status, stall, throttle, ignore_range, bad_content_range, drop, reset;
// the rule language is described at the top of fault_server.py).
//
//   FaultServer server;
//   ASSERT_TRUE(server.Start(scratch.Path("root"), scratch.Path("faults"))) << server.error();
//   server.SetRules(R"([{"path": "/a.bin", "fault": "cut", "bytes": 100, "times": 1}])");
//   ... fetch server.Url("a.bin") (or server.Url("a.bin?fault=status&status=404")) ...
//   std::vector<FaultRecord> log = server.WaitForLog(2);
//
// The rules are read again for every request, so SetRules between two
// requests changes what the next one gets, and restarts the rules' counts.
// A log record is written when its answer ends, hence WaitForLog; an answer
// that holds back (a "delay", a "stall") says so when it begins, hence
// WaitForWaits, which tells a test that its request is under way. With
// Options::certFile and keyFile (e.g. ContentServer's CertFile/KeyFile)
// it speaks TLS and BaseUrl() is https.
//
// The server stops with Stop(), the destructor, the end of the test
// process, or after Options::maxSeconds, whichever comes first.
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "../content_server/peer_process.h"

// One line of the fault server's log.
struct FaultRecord {
  double time = 0;                   // arrival, seconds since the epoch
  uint64_t connection = 0;           // serial number of the TCP connection
  uint64_t connectionRequests = 0;  // requests so far on that connection
  std::string method;
  std::string path;                  // without the query
  std::string query;
  std::string range;                 // the Range header, "" without one
  int status = 0;                    // 0 when nothing was answered (drop, reset)
  uint64_t bytes = 0;                // body bytes sent
  uint64_t contentLength = 0;       // body bytes announced
  bool complete = false;             // all announced bytes were sent
  bool aborted = false;              // the client went away first
  std::string fault;                 // "" when none applied
  int64_t bodySize = -1;            // request body, -1 without one
  std::string body;                  // request body as text (first 65536 characters)
  std::map<std::string, std::string> headers;
};

// One line of the fault server's waits file: an answer that began to hold
// back.
struct FaultWait {
  uint64_t connection = 0;
  std::string method;
  std::string path;
  std::string wait;    // "delay" or "stall"
  uint64_t bytes = 0;  // body bytes sent before it
};

class FaultServer {
 public:
  struct Options {
    int maxSeconds = 1800;
    std::string certFile;  // both set: TLS
    std::string keyFile;
    std::string rules = "[]";
  };

  FaultServer() = default;
  ~FaultServer() { Stop(); }
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // Serves `root`; the rules file, the log and nothing else go to `state`
  // (made when missing). Returns once the server listens.
  bool Start(const std::string& root, const std::string& state) { return Start(root, state, Options()); }
  bool Start(const std::string& root, const std::string& state, const Options& options) {
    Stop();
    error_.clear();
    std::error_code ignored;
    std::filesystem::create_directories(state, ignored);
    rulesPath_ = state + "/rules.json";
    logPath_ = state + "/log.jsonl";
    waitsPath_ = state + "/waits.jsonl";
    if (!SetRules(options.rules)) {
      error_ = "cannot write " + rulesPath_;
      return false;
    }
    std::vector<std::string> argv = {
        "python3", test_peers::SourcePath("testing/fault_server/fault_server.py"),
        "--root", root, "--rules", rulesPath_, "--log", logPath_,
        "--waits", waitsPath_,
        "--max-seconds", std::to_string(options.maxSeconds),
        "--owner-pid", std::to_string(getpid())};
    if (!options.certFile.empty()) {
      argv.insert(argv.end(), {"--cert", options.certFile, "--key", options.keyFile});
    }
    child_ = std::make_unique<test_peers::PeerChild>();
    if (!child_->Spawn(argv)) {
      error_ = "cannot run python3 fault_server.py";
      child_.reset();
      return false;
    }
    std::optional<std::string> line = child_->ReadLine(std::chrono::seconds(30));
    Json::Value info;
    if (!line || !test_peers::ParseJsonObject(*line, &info) || test_peers::JsonInt(info, "port") <= 0) {
      error_ = "fault_server.py did not start (see its message above)";
      child_->Terminate(std::chrono::seconds(5));
      child_.reset();
      return false;
    }
    // It prints nothing more; closing keeps a stray write from blocking it.
    child_->CloseOutput();
    port_ = static_cast<int>(test_peers::JsonInt(info, "port"));
    tls_ = test_peers::JsonBool(info, "tls");
    return true;
  }

  // Stops the server and reaps it. Safe to call twice.
  void Stop() {
    if (child_) child_->Terminate(std::chrono::seconds(10));
    child_.reset();
  }

  bool running() const { return child_ != nullptr; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }

  std::string BaseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
  }
  std::string Url(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return BaseUrl() + std::string(path);
  }

  // Replaces the rules (a JSON list of rule objects) for the next request.
  bool SetRules(const std::string& jsonText) {
    return !rulesPath_.empty() && test_peers::ReplaceFileAtomically(rulesPath_, jsonText);
  }
  bool ClearRules() { return SetRules("[]"); }

  std::string LogPath() const { return logPath_; }

  // Every complete record of the log so far, oldest first.
  std::vector<FaultRecord> ReadLog() const {
    std::vector<FaultRecord> records;
    if (logPath_.empty()) return records;
    for (const Json::Value& line : test_peers::ReadJsonLines(logPath_)) {
      FaultRecord r;
      r.time = test_peers::JsonDouble(line, "time");
      r.connection = static_cast<uint64_t>(test_peers::JsonInt(line, "connection"));
      r.connectionRequests = static_cast<uint64_t>(test_peers::JsonInt(line, "connection_requests"));
      r.method = test_peers::JsonText(line, "method");
      r.path = test_peers::JsonText(line, "path");
      r.query = test_peers::JsonText(line, "query");
      r.range = test_peers::JsonText(line, "range");
      r.status = static_cast<int>(test_peers::JsonInt(line, "status"));
      r.bytes = static_cast<uint64_t>(test_peers::JsonInt(line, "bytes"));
      r.contentLength = static_cast<uint64_t>(test_peers::JsonInt(line, "content_length"));
      r.complete = test_peers::JsonBool(line, "complete");
      r.aborted = test_peers::JsonBool(line, "aborted");
      r.fault = test_peers::JsonText(line, "fault");
      r.bodySize = test_peers::JsonInt(line, "body_size", -1);
      r.body = test_peers::JsonText(line, "body");
      const Json::Value& headers = line["headers"];
      if (headers.isObject()) {
        for (const std::string& name : headers.getMemberNames()) {
          if (headers[name].isString()) r.headers[name] = headers[name].asString();
        }
      }
      records.push_back(std::move(r));
    }
    return records;
  }

  // The records once there are at least `count`, or what there is after
  // `timeout`.
  std::vector<FaultRecord> WaitForLog(size_t count,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    return WaitForCount(count, timeout, [this] { return ReadLog(); });
  }

  // Every answer that has begun to hold back so far, oldest first.
  std::vector<FaultWait> ReadWaits() const {
    std::vector<FaultWait> waits;
    if (waitsPath_.empty()) return waits;
    for (const Json::Value& line : test_peers::ReadJsonLines(waitsPath_)) {
      FaultWait w;
      w.connection = static_cast<uint64_t>(test_peers::JsonInt(line, "connection"));
      w.method = test_peers::JsonText(line, "method");
      w.path = test_peers::JsonText(line, "path");
      w.wait = test_peers::JsonText(line, "wait");
      w.bytes = static_cast<uint64_t>(test_peers::JsonInt(line, "bytes"));
      waits.push_back(std::move(w));
    }
    return waits;
  }

  // The waits once there are at least `count`, or what there is after
  // `timeout`.
  std::vector<FaultWait> WaitForWaits(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return WaitForCount(count, timeout, [this] { return ReadWaits(); });
  }

 private:
  // What `read` returns once it holds at least `count` records, or after
  // `timeout`.
  template <typename Read>
  static std::invoke_result_t<const Read&> WaitForCount(size_t count, std::chrono::milliseconds timeout, const Read& read) {
    const auto deadline = test_peers::Clock::now() + timeout;
    for (;;) {
      auto records = read();
      if (records.size() >= count || test_peers::Clock::now() >= deadline) return records;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::unique_ptr<test_peers::PeerChild> child_;
  std::string rulesPath_;
  std::string logPath_;
  std::string waitsPath_;
  std::string error_;
  int port_ = 0;
  bool tls_ = false;
};
