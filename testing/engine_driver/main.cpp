// engine_driver: runs the launcher's update engine without its windows, as
// the launcher runs it, through one game update and prints what it does.
//
//   engine_driver PROGRAM_FOLDER [--play] [--pre-download] [--timeout-s N]
//
// PROGRAM_FOLDER stands for the launcher's folder: its "save" holds the
// settings the launcher reads at start ("EnvConfig.json" with the game
// folder, "setting.json" with the directory service's "GateURLs"). The
// run: the launcher's own update check (the first engine tick), then a game
// update as the start button asks for it, then, with --pre-download, the
// pre-download of the next version the servers offer. --play lets the game
// update start the game client at its end. CURL_CA_BUNDLE names the
// certificate authority, as for the launcher.
//
// Standard output, one line each, flushed at once:
//   state <name> <mode>                   a new current state
//   check <percent>                       the check progress, in steps
//   download <bytes done> <bytes total>   the download progress, in 5% steps
//   message <number> <wParam> <lParam>    other messages to the main window
//   failed <code> <text> | <detail> | <extra text>
//   finished <what> ...                   the end of each part of the run
// Exit status: 0 when the game update (and the pre-download) ended well,
// 1 when it failed or ran out of time, 2 for bad arguments.
//
// Threads: as in the launcher, MainThread on the process's first thread
// and MiscThread ticking the engine every 2 ms. The main window is a
// printer installed where the launcher creates its window; a watcher
// repeated on thread 1 between the ticks follows the states and makes the
// requests the player would make with the start button.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "core/launcher_threads.h"
#include "core/window_messages.h"
#include "net/event_reports.h"
#include "net/net_hooks.h"
#include "platform/base/message_loop.h"
#include "platform/base/repeated_task.h"
#include "platform/os/wide_text.h"
#include "update/update_states.h"

namespace {

using Clock = std::chrono::steady_clock;

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One whole line at a time: the engine's threads report at once, and a test
// reading the output takes each line's start for what happened.
void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  flockfile(stdout);
  std::vprintf(format, args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  funlockfile(stdout);
  va_end(args);
}

const char* StateName(StateId id) {
  switch (id) {
    case kPrepareStateId: return "PrepareState";
    case kRequestRemoteStateId: return "RequestRemoteState";
    case kCheckVersionStateId: return "CheckVersionState";
    case kRequestPatchStateId: return "RequestPatchState";
    case kDownloadFilesStateId: return "DownloadFilesState";
    case kApplyUpdateStateId: return "ApplyUpdateState";
    case kEnterGameStateId: return "EnterGameState";
    case kExceptionStateId: return "ExceptionState";
    case kPreDownloadStateId: return "PreDownloadState";
    default: return "State";
  }
}

const char* ModeName(UpdateMode mode) { return mode == kGameUpdateMode ? "game" : "launcher"; }

// Thread 0: the main window's messages, the frequent ones in steps.
class MessagePrinter {
 public:
  void Print(uint32_t message, int64_t wParam, int64_t lParam) {
    switch (message) {
      case kMsgQuit:
        if (std::shared_ptr<nbase::MessageLoop> loop = nbase::MessageLoop::Current()) loop->Quit();
        return;
      case kMsgCheckProgress:
        // Hashing posts one message a file: every 30 points and the last ones.
        if (lParam / 30 != lastCheck_ / 30 || (lParam == 100 && lastCheck_ != 100)) {
          Line("check %" PRId64, lParam);
        }
        lastCheck_ = lParam;
        return;
      case kMsgDownloadProgress:
      case kMsgPreDownloadProgress: {
        const int64_t step = wParam > 0 ? lParam * 20 / wParam : 20;
        if (step != lastDownloadStep_ || wParam != lastTotal_) {
          Line("download %" PRId64 " %" PRId64, lParam, wParam);
        }
        lastDownloadStep_ = step;
        lastTotal_ = wParam;
        return;
      }
      case kMsgRefresh:
      case kMsgDownloadSpeed:
      case kMsgPeriodicRefresh:
      case kMsgPreDownloadSpeed:
        return;
      default:
        Line("message %u %" PRId64 " %" PRId64, message, wParam, lParam);
    }
  }

 private:
  int64_t lastCheck_ = -1;
  int64_t lastDownloadStep_ = -1;
  int64_t lastTotal_ = -1;
};

struct Options {
  bool play = false;
  bool preDownload = false;
  int timeoutSeconds = 300;
};

// Thread 1, between the engine ticks: follows the current state and the
// pre-download slot and moves the run on from one part to the next.
class RunWatcher {
 public:
  RunWatcher(LauncherContext& context, const Options& options)
      : context_(context), options_(options), deadline_(Clock::now() + std::chrono::seconds(options.timeoutSeconds)) {}

  int exitCode() const { return exitCode_; }

  void Watch() {
    if (phase_ == Phase::kDone) return;
    const State* current = context_.currentState();
    const StateId id = current != nullptr ? current->GetId() : -1;
    const UpdateMode mode = current != nullptr ? current->mode : kLauncherUpdateMode;
    if (current != nullptr && (id != lastId_ || mode != lastMode_ || current != lastState_)) {
      Line("state %s %s", StateName(id), ModeName(mode));
      if (id == kExceptionStateId) {
        Line("failed %d %s | %s | %s", current->errorCode, current->errorText.c_str(),
             current->errorDetail.c_str(), current->thirdText.c_str());
      }
    }
    lastId_ = id;
    lastMode_ = mode;
    lastState_ = current;
    if (Clock::now() >= deadline_) {
      Line("finished timeout %d s", options_.timeoutSeconds);
      Finish(1);
      return;
    }
    switch (phase_) {
      case Phase::kLauncherCheck:
        if (id == kEnterGameStateId || id == kExceptionStateId) {
          Line("finished launcher-check launcher %s", context_.GetLauncherVersion().c_str());
          phase_ = Phase::kGameUpdate;
          launcherCheckEnd_ = current;
          // What the start button does for a game that is not installed
          // yet: the game folder first, then the game update.
          std::error_code ignored;
          std::filesystem::create_directories(std::filesystem::path(os::WideToUtf8(context_.GetGamePath())), ignored);
          context_.RestartUpdate(options_.play, true);
        }
        return;
      case Phase::kGameUpdate:
        // The prepare state may come and go within one tick; any other
        // state than the launcher check's end shows the update under way.
        if (current != nullptr && current != launcherCheckEnd_) gameUpdateSeen_ = true;
        if (!gameUpdateSeen_) return;
        if (id == kExceptionStateId) {
          Line("finished game-update failed");
          Finish(1);
        } else if (id == kEnterGameStateId) {
          Line("finished game-update game %s", context_.GetLocalGameVersion().c_str());
          if (!options_.preDownload) {
            Finish(0);
            return;
          }
          phase_ = Phase::kPreDownload;
          preDownloadGiveUp_ = Clock::now() + std::chrono::seconds(10);
          // The player's "download now": fetched without the offer.
          context_.preDownload.resumePreDownload = true;
          context_.StartPreDownload();
        }
        return;
      case Phase::kPreDownload: {
        const State* preDownload = context_.preDownloadState();
        const bool present = preDownload != nullptr;
        if (present && preDownload->result < 0 && !preDownloadFailed_) {
          preDownloadFailed_ = true;
          Line("failed %d %s | %s | %s", preDownload->errorCode, preDownload->errorText.c_str(),
               preDownload->errorDetail.c_str(), preDownload->thirdText.c_str());
        }
        if (present && !preDownloadSeen_) Line("state %s game", StateName(kPreDownloadStateId));
        preDownloadSeen_ = preDownloadSeen_ || present;
        if (preDownloadSeen_ && !present) {
          const std::string version = context_.preDownload.GetWantedPreDownloadVersion();
          const bool complete = !version.empty() &&
                                std::filesystem::exists("update/predownload/" + version + "/predownload_version_map.txt");
          Line("finished pre-download %s %s", version.empty() ? "-" : version.c_str(),
               complete ? "complete" : "incomplete");
          Finish(complete ? 0 : 1);
        } else if (!present && Clock::now() >= preDownloadGiveUp_) {
          Line("finished pre-download not-started");
          Finish(1);
        }
        return;
      }
      case Phase::kDone:
        return;
    }
  }

 private:
  enum class Phase { kLauncherCheck, kGameUpdate, kPreDownload, kDone };

  void Finish(int code) {
    phase_ = Phase::kDone;
    exitCode_ = code;
    context_.RequestExit();
  }

  LauncherContext& context_;
  const Options options_;
  const Clock::time_point deadline_;
  Clock::time_point preDownloadGiveUp_ = Clock::time_point::max();
  Phase phase_ = Phase::kLauncherCheck;
  int exitCode_ = 1;
  StateId lastId_ = -1;
  UpdateMode lastMode_ = kLauncherUpdateMode;
  const State* lastState_ = nullptr;
  const State* launcherCheckEnd_ = nullptr;
  bool gameUpdateSeen_ = false;
  bool preDownloadSeen_ = false;
  bool preDownloadFailed_ = false;
};

int Usage() {
  std::fprintf(stderr, "usage: engine_driver PROGRAM_FOLDER [--play] [--pre-download] [--timeout-s N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  Options options;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--play") == 0) {
      options.play = true;
    } else if (std::strcmp(argv[i], "--pre-download") == 0) {
      options.preDownload = true;
    } else if (std::strcmp(argv[i], "--timeout-s") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long seconds = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || seconds <= 0 || seconds > 3600) return Usage();
      options.timeoutSeconds = static_cast<int>(seconds);
    } else {
      return Usage();
    }
  }
  if (chdir(argv[1]) != 0) {
    std::fprintf(stderr, "engine_driver: cannot enter the program folder %s\n", argv[1]);
    return 2;
  }

  InstallNetHooks();
  InstallReportHooks();
  InstallUpdateStates();
  LauncherContext& context = LauncherContext::Instance();
  // The player's address is known, so the launcher check asks no public
  // echo service: every request of the run goes to the configured servers.
  context.SetIp("127.0.0.1");

  MessagePrinter printer;
  RunWatcher watcher(context, options);
  // Where the launcher creates its main window (thread 0, once thread 1
  // runs): the printer becomes the window and the watcher starts.
  GetEngineHooks().createMainForm = [&context, &printer, &watcher] {
    context.SetMainWindowTarget(1, [&printer](uint32_t message, int64_t wParam, int64_t lParam) {
      printer.Print(message, wParam, lParam);
    });
    Line("game folder %s", os::WideToUtf8(context.GetGamePath()).c_str());
    nbase::PostRepeatedTaskToThread(kMiscThreadId, [&watcher] { watcher.Watch(); }, kEngineTickPeriodUs, -1);
  };
  // Where the launcher's UI shuts down (thread 0, in its clean-up): the
  // printer stops being the window.
  GetEngineHooks().shutdownUi = [&context] { context.SetMainWindowTarget(os::kNoWindow, nullptr); };
  {
    MainThread mainThread(context);
    mainThread.RunThreadLoopOnCurrentThread();
  }
  return watcher.exitCode();
}
