// fake_game_client: plays the game client's side of the window-message
// protocol for tests and demos.
//
//   fake_game_client --class UnityWndClass --property --register
//                    --ask 2526,2528,2530,2532 --log answers.txt --exit-after 30
//
// It makes one window (class --class, the property "_VHT_GAME_VN" holding
// its own handle with --property), prints "ready <window id>" on stdout,
// and then, with --register or --ask, finds the launcher's window (by its
// property "_VHT_LAUNCHER_VN", else by class "Launcher"; looked for again
// every 200 ms until there is one), sends it kMsgGameRegister with its own
// handle (--register) and then every message of --ask with parameters 0, 0, and
// prints "sent <launcher id>".
// Every message it receives is appended to the --log file as one line
// "number wParam lParam" (copy-data as "copydata kind size"). --silent N
// stops reading events after N seconds, as a hung game does; --hold-mutex
// holds the game's instance lock "_Zelt_Instance_" for its whole life.
// It ends after --exit-after seconds (default 60), or at once with exit
// code 1 when the X server goes away, 2 on a bad command line and 3 when
// the instance lock is taken or cannot be had.
//
// Single-threaded.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/window_messages.h"
#include "platform/os/named_lock.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kGameProperty[] = "_VHT_GAME_VN";
constexpr char kLauncherProperty[] = "_VHT_LAUNCHER_VN";
constexpr char kLauncherClass[] = "Launcher";
constexpr char kInstanceLock[] = "_Zelt_Instance_";

struct Options {
  std::string className = "FakeGameClient";
  bool property = false;
  bool registerWithLauncher = false;
  std::vector<uint32_t> ask;
  std::string logPath;
  std::optional<int> silentAfterSeconds;
  bool holdMutex = false;
  int exitAfterSeconds = 60;
  bool mapped = true;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::vector<uint32_t>> ParseList(std::string_view text) {
  std::vector<uint32_t> out;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::optional<uint32_t> number = ParseNumber<uint32_t>(text.substr(0, comma));
    if (!number) return std::nullopt;
    out.push_back(*number);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

void PrintUsage() {
  std::fputs(
      "usage: fake_game_client [--class NAME] [--property] [--register]\n"
      "                        [--ask N[,N...]] [--log FILE] [--silent SECONDS]\n"
      "                        [--hold-mutex] [--exit-after SECONDS] [--unmapped]\n",
      stderr);
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--class") {
      auto v = value();
      if (!v || v->empty()) return std::nullopt;
      options.className = std::string(*v);
    } else if (arg == "--property") {
      options.property = true;
    } else if (arg == "--register") {
      options.registerWithLauncher = true;
    } else if (arg == "--ask") {
      auto v = value();
      auto list = v ? ParseList(*v) : std::nullopt;
      if (!list) return std::nullopt;
      options.ask = *list;
    } else if (arg == "--log") {
      auto v = value();
      if (!v || v->empty()) return std::nullopt;
      options.logPath = std::string(*v);
    } else if (arg == "--silent") {
      auto v = value();
      auto seconds = v ? ParseNumber<int>(*v) : std::nullopt;
      if (!seconds || *seconds < 0) return std::nullopt;
      options.silentAfterSeconds = *seconds;
    } else if (arg == "--hold-mutex") {
      options.holdMutex = true;
    } else if (arg == "--exit-after") {
      auto v = value();
      auto seconds = v ? ParseNumber<int>(*v) : std::nullopt;
      if (!seconds || *seconds < 0 || *seconds > 24 * 3600) return std::nullopt;
      options.exitAfterSeconds = *seconds;
    } else if (arg == "--unmapped") {
      options.mapped = false;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void LogLine(std::FILE* log, const std::string& line) {
  if (log == nullptr) return;
  std::fputs(line.c_str(), log);
  std::fputc('\n', log);
  std::fflush(log);
}

os::WindowHandle FindLauncher(_XDisplay* display) {
  os::WindowHandle launcher = os::FindWindowBySelfProperty(kLauncherProperty, display);
  if (launcher == os::kNoWindow) launcher = os::FindWindowByClass(kLauncherClass, display);
  return launcher;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    PrintUsage();
    return 2;
  }
  const Options& options = *parsed;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::seconds(options.exitAfterSeconds);

  os::NamedLock instanceLock;
  if (options.holdMutex) {
    os::NamedLockStatus status = instanceLock.TryAcquire(kInstanceLock);
    if (status != os::NamedLockStatus::kAcquired) {
      std::fprintf(stderr, "fake_game_client: instance lock %s\n",
                   status == os::NamedLockStatus::kHeldElsewhere ? "taken" : "unavailable");
      return 3;
    }
  }

  File log;
  if (!options.logPath.empty()) {
    log.reset(std::fopen(options.logPath.c_str(), "a"));
    if (!log) {
      std::fprintf(stderr, "fake_game_client: cannot open the log file\n");
      return 2;
    }
  }

  os::MessageWindow::Options windowOptions;
  windowOptions.className = options.className;
  windowOptions.instanceName = "fake_game_client";
  windowOptions.title = "Varnholt";
  windowOptions.selfProperty = options.property ? kGameProperty : "";
  windowOptions.mapped = options.mapped;
  windowOptions.width = 64;
  windowOptions.height = 64;
  std::FILE* logFile = log.get();
  auto window = os::MessageWindow::Create(
      windowOptions,
      [logFile](const os::WindowMessage& m) {
        LogLine(logFile, std::to_string(m.message) + " " + std::to_string(m.wparam) + " " +
                              std::to_string(m.lparam));
      },
      [logFile](const os::CopyData& data) {
        LogLine(logFile, "copydata " + std::to_string(data.kind) + " " +
                              std::to_string(data.bytes.size()));
      });
  if (!window) {
    std::fprintf(stderr, "fake_game_client: no X server\n");
    return 1;
  }
  std::printf("ready %lu\n", window->handle());
  std::fflush(stdout);

  bool sent = !options.registerWithLauncher && options.ask.empty();
  Clock::time_point nextSearch = start;
  while (Clock::now() < deadline) {
    if (!window->alive()) return 1;
    Clock::time_point now = Clock::now();
    if (!sent && now >= nextSearch) {
      os::WindowHandle launcher = FindLauncher(window->display());
      if (launcher != os::kNoWindow) {
        if (options.registerWithLauncher) {
          window->Send(launcher, kMsgGameRegister, 0, static_cast<int64_t>(window->handle()));
        }
        for (uint32_t message : options.ask) window->Send(launcher, message, 0, 0);
        sent = true;
        std::printf("sent %lu\n", launcher);
        std::fflush(stdout);
      } else {
        nextSearch = now + std::chrono::milliseconds(200);
      }
    }
    bool silent = options.silentAfterSeconds &&
                  now - start >= std::chrono::seconds(*options.silentAfterSeconds);
    if (silent) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else {
      window->WaitAndDispatch(100);
    }
  }
  return 0;
}
