// Test support shared by the content-server and fault-server fixtures: start
// a helper script with an argument vector (no shell), read its standard
// output with a deadline, wait for it with a deadline, and read the JSON
// objects the peers print and log.
//
//   test_peers::PeerChild child;
//   if (!child.Spawn({"python3", script, "start", ...})) ...
//   std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30));
//   int status = child.Wait(std::chrono::seconds(10));   // exit status, or -1
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

extern char** environ;

#ifndef LAUNCHER_SOURCE_DIR
#error "the test peers' fixtures need LAUNCHER_SOURCE_DIR (set for every test binary)"
#endif

namespace test_peers {

using Clock = std::chrono::steady_clock;

// The absolute path of a file of the source tree, e.g.
// SourcePath("testing/fault_server/fault_server.py").
inline std::string SourcePath(const std::string& relative) {
  return std::string(LAUNCHER_SOURCE_DIR) + "/" + relative;
}

// A child process whose standard output is a pipe read here; its standard
// input is /dev/null and its standard error is the test's. The destructor
// kills a child that was not waited for.
class PeerChild {
 public:
  PeerChild() = default;
  ~PeerChild() { Kill(); }
  PeerChild(const PeerChild&) = delete;
  PeerChild& operator=(const PeerChild&) = delete;

  bool Spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || pid_ > 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The child starts with no blocked signals and default handlers for the
    // ones it is stopped with, whatever the test process set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    pid_ = pid;
    out_ = fds[0];
    return true;
  }

  pid_t pid() const { return pid_; }

  // The next line of standard output without its newline; nullopt at the
  // end of output or when `timeout` passes first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
      size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      if (!Fill(deadline)) return std::nullopt;
    }
  }

  // Everything the child writes until it closes its output or `timeout`
  // passes.
  std::string ReadAll(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Fill(deadline)) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
  }

  // Closes our end of the child's output (a child that writes more gets
  // EPIPE, not a blocked write).
  void CloseOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  // The child's exit status (128 + signal when killed by one), or -1 when
  // it is still running after `timeout`.
  int Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return exitStatus_;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        CloseOutput();
        return exitStatus_;
      }
      if (r < 0 && errno != EINTR) {  // reaped elsewhere
        pid_ = -1;
        exitStatus_ = 0;
        CloseOutput();
        return exitStatus_;
      }
      if (Clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // SIGTERM, a bounded wait, then SIGKILL.
  void Terminate(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (Wait(grace) < 0) Kill();
  }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    CloseOutput();
  }

 private:
  // Reads what is there before `deadline`; false at the end of output or
  // at the deadline.
  bool Fill(Clock::time_point deadline) {
    if (out_ < 0) return false;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      char chunk[4096];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        CloseOutput();
        return false;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
      return true;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int exitStatus_ = -1;
  std::string buffer_;
};

// Parses one JSON object; false for anything else.
inline bool ParseJsonObject(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value value;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return false;
  if (!value.isObject()) return false;
  *out = std::move(value);
  return true;
}

// The objects of a file with one JSON object a line. A last line still
// being written (no newline yet) is left for the next read.
inline std::vector<Json::Value> ReadJsonLines(const std::string& path) {
  std::vector<Json::Value> records;
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t begin = 0;
  for (;;) {
    size_t end = all.find('\n', begin);
    if (end == std::string::npos) break;
    Json::Value value;
    if (end > begin && ParseJsonObject(all.substr(begin, end - begin), &value)) {
      records.push_back(std::move(value));
    }
    begin = end + 1;
  }
  return records;
}

// Field readers that never throw on a missing or mistyped field.
inline std::string JsonText(const Json::Value& object, const char* key) {
  const Json::Value& v = object[key];
  return v.isString() ? v.asString() : std::string();
}
inline int64_t JsonInt(const Json::Value& object, const char* key, int64_t fallback = 0) {
  const Json::Value& v = object[key];
  if (v.isInt64()) return v.asInt64();
  if (v.isUInt64()) return static_cast<int64_t>(v.asUInt64());
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  return fallback;
}
inline double JsonDouble(const Json::Value& object, const char* key) {
  const Json::Value& v = object[key];
  return v.isNumeric() ? v.asDouble() : 0.0;
}
inline bool JsonBool(const Json::Value& object, const char* key) {
  const Json::Value& v = object[key];
  return v.isBool() && v.asBool();
}

// Writes `bytes` to `path` through a temporary file and a rename, so that
// a reader sees the old or the new text, never a part.
inline bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out.good()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace test_peers
