// Test support for the window-message tests: a child process with its
// standard output read line by line, an Xvfb server of the test's own on a
// free display number, and a GoogleTest fixture that points $DISPLAY at it.
//
//   class MyTest : public XvfbTest {};
//   TEST_F(MyTest, Finds) {
//     TestChild client({FakeGameClientPath(), "--property"});
//     std::optional<std::string> line = client.ReadLine(10000);   // "ready 2097153"
//   }
//
// Tests run in parallel processes, so the display number is searched from
// :90 to :199, starting at a point that depends on the process id; a
// number is ours only once the server's lock file names our Xvfb's pid.
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/x11_display.h"

extern char** environ;

// A program started with an argument vector (no shell). Its standard output
// is a pipe the test reads; its standard error goes to the test's. The
// destructor kills it (SIGKILL) unless it was already reaped.
class TestChild {
 public:
  explicit TestChild(const std::vector<std::string>& argv, bool quietStderr = false) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (quietStderr) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out_ = pipeFds[0];
    if (rc != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start " << argv[0];
    }
  }
  ~TestChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // The next line of the child's output without its newline; nullopt when
  // none came within `timeoutMs` or the output ended.
  std::optional<std::string> ReadLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd watched{out_, POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t got = read(out_, chunk, sizeof(chunk));
      if (got <= 0) {
        close(out_);
        out_ = -1;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // Sends `signal` and reaps the child, waiting at most `timeoutMs`
  // (then SIGKILL). Returns the wait status, -1 when it was not running.
  int Stop(int signal = SIGTERM, int timeoutMs = 10000) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    return Reap(timeoutMs);
  }

  // Waits up to `timeoutMs` for the child to end by itself (then SIGKILL).
  int Reap(int timeoutMs) {
    if (pid_ <= 0) return -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return status;
  }

  // True when the child has ended (it is reaped then).
  bool Exited(int* status = nullptr) {
    if (pid_ <= 0) return true;
    int s = 0;
    if (waitpid(pid_, &s, WNOHANG) == pid_) {
      pid_ = -1;
      if (status != nullptr) *status = s;
      return true;
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// An Xvfb server on a free display, stopped by the destructor. `screen`
// is the screen's size and depth as Xvfb takes it.
class XvfbServer {
 public:
  explicit XvfbServer(std::string screen = "640x480x24") : screen_(std::move(screen)) {
    int first = 90 + static_cast<int>(getpid() % 110);
    for (int i = 0; i < 110 && !child_; ++i) {
      int number = 90 + (first - 90 + i) % 110;
      if (Exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          Exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      TryStart(number);
    }
    if (!child_) ADD_FAILURE() << "could not start Xvfb on any display from :90 to :199";
  }
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return child_ != nullptr; }
  const std::string& display_name() const { return name_; }

  // Ends the server (the clients' connections break).
  void Stop() {
    if (child_) child_->Stop(SIGTERM, 10000);
    child_.reset();
  }

 private:
  static bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }

  static std::optional<pid_t> LockOwner(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = 0;
    if (!(lock >> pid)) return std::nullopt;
    return static_cast<pid_t>(pid);
  }

  void TryStart(int number) {
    std::string name = ":" + std::to_string(number);
    auto child = std::make_unique<TestChild>(
        std::vector<std::string>{"Xvfb", name, "-nolisten", "tcp", "-noreset", "-screen", "0", screen_},
        /*quietStderr=*/true);
    if (!child->running()) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (child->Exited()) return;  // lost the race for this number
      std::optional<pid_t> owner = LockOwner(number);
      if (owner && *owner == child->pid() &&
          Exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        if (os::X11Display::Open(name)) {
          name_ = name;
          child_ = std::move(child);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string screen_;
  std::unique_ptr<TestChild> child_;
  std::string name_;
};

// A fixture whose tests run against an Xvfb of their own: $DISPLAY names it
// during the test and the calling thread's shared connection is closed
// before the server ends.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("DISPLAY");
    if (previous != nullptr) previousDisplay_ = previous;
    server_ = std::make_unique<XvfbServer>();
    ASSERT_TRUE(server_->ok());
    setenv("DISPLAY", server_->display_name().c_str(), 1);
  }
  void TearDown() override {
    os::CloseThreadDisplay();
    server_.reset();
    if (previousDisplay_) {
      setenv("DISPLAY", previousDisplay_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  XvfbServer& server() { return *server_; }

 private:
  std::unique_ptr<XvfbServer> server_;
  std::optional<std::string> previousDisplay_;
};

// The fake game client built beside the tests.
inline std::string FakeGameClientPath() {
  return std::string(LAUNCHER_BINARY_DIR) + "/testing/fake_game_client/fake_game_client";
}

// Waits up to `timeoutMs` until `done()` holds, checking every 20 ms.
template <typename Predicate>
bool WaitUntil(int timeoutMs, Predicate done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
