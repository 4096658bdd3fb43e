// Test support for the update states: the engine of the launcher without its
// windows. A thread registered as thread 1 runs the engine side of the
// process's context (LauncherContext::Instance(), DownloadManager::Instance(),
// the ones the states use), ticks it as the engine tick does (current state,
// pre-download slot, download pump), and a thread 0 records every message
// posted to the main window.
//
//   ScratchFolder scratch;
//   CurrentDirectoryGuard inside(scratch.path());    // the program folder
//   EngineDriverForTests engine;                     // engine side started
//   StateRecorder made;
//   made.InstallAll();                               // stand-ins for every state
//   engine.Run([] { DownloadManager::Instance().gateUrls = {server.BaseUrl()}; });
//   engine.SetState(std::make_unique<PrepareState>(kGameUpdateMode));
//   ASSERT_TRUE(engine.TickUntil([] { return CurrentId() == kCheckVersionStateId; }));
//   EXPECT_EQ(engine.CheckProgress(), (std::vector<int64_t>{90}));
//   EXPECT_EQ(made.ids(), (std::vector<StateId>{kCheckVersionStateId}));
//
// What the driver sets up, and puts back when it ends:
// - the engine hooks (download manager start, pump, shutdown) and the state
//   factories are the test's own for the driver's lifetime and restored
//   afterwards, so a test installs only the factories it wants;
// - the context's values the states read and write (server settings,
//   directory options, versions, flags) are reset to their start values, the
//   game folder is `Options::gamePath` and the player's address is preset to
//   `Options::ip` (non-empty: the launcher check then asks no public-IP
//   echo; pass "" to test the lookup);
// - thread 0 runs LauncherContext::Init with no command-line options (in an
//   empty program folder: the default settings, written to "save");
// - DISPLAY is unset, so no game window is ever found;
// - thread 1 runs LauncherContext::StartEngine (the download manager's Init
//   with the driver's clock, the twelve empty tables, the local versions) at
//   the start and LauncherContext::StopEngine (the current state exited and
//   freed, the pre-download state freed, the manager shut down) at the end.
//
// The clock follows the monotonic clock in milliseconds plus whatever the
// test has added with AdvanceClock, so a test can jump over a wait without
// sleeping; the download manager uses it, and a state that takes a clock can
// be handed Clock().
//
// Thread rules: every member is called from the test's own thread. Work on
// the engine runs on thread 1 through Run, SetState, Tick and TickUntil, each
// of which returns once that work is done; tasks other code posts to
// thread 1 (continuations) run between two of them, as in the product. After
// one of them returns, the test may read the context and the states from its
// own thread until it calls the next. Header-only so that it never becomes
// part of a product library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "core/launcher_threads.h"
#include "core/server_settings.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "update/state_factories.h"

// The id of the context's current state, -1 when there is none. Any thread.
inline StateId CurrentId() {
  const StateInfo info = LauncherContext::Instance().GetCurrentStateInfo();
  return info.present ? info.id : -1;
}

// A stand-in for a state the test does not run: made by a StateRecorder's
// factory, it does nothing but carry its id and mode.
class StandInForTests : public State {
 public:
  StandInForTests(StateId id, UpdateMode mode) : State(mode), id_(id) {}
  StateId GetId() const override { return id_; }
  void OnEnter(State*) override {}
  void OnTick() override {}
  void OnExit(State*) override {}

 private:
  const StateId id_;
};

// What a StateRecorder's factory was asked to make.
struct StateRecord {
  StateId id = -1;
  UpdateMode mode = kGameUpdateMode;
  // The exception factory's argument; empty for the others.
  StateFailure failure;
};

// Factories that record each state they make and make a StandInForTests:
//
//   StateRecorder made;
//   GetStateFactories().checkVersion = made.Mode(kCheckVersionStateId);
//   GetStateFactories().exception = made.Exception();
//   ... ASSERT_EQ(made.records().size(), 1u); made.records()[0].failure.errorText ...
//
// The factories run on thread 1; records() may be read from any thread.
// The recorder must outlive the factories' use (the driver restores the
// table when it ends).
class StateRecorder {
 public:
  StateFactories::ModeFactory Mode(StateId id) {
    return [this, id](UpdateMode mode) -> std::unique_ptr<State> {
      Add(StateRecord{id, mode, StateFailure()});
      return std::make_unique<StandInForTests>(id, mode);
    };
  }
  std::function<std::unique_ptr<State>()> EnterGame() {
    return [this]() -> std::unique_ptr<State> {
      Add(StateRecord{kEnterGameStateId, kGameUpdateMode, StateFailure()});
      return std::make_unique<StandInForTests>(kEnterGameStateId, kGameUpdateMode);
    };
  }
  std::function<std::unique_ptr<State>(StateFailure)> Exception() {
    return [this](StateFailure failure) -> std::unique_ptr<State> {
      Add(StateRecord{kExceptionStateId, kGameUpdateMode, std::move(failure)});
      return std::make_unique<StandInForTests>(kExceptionStateId, kGameUpdateMode);
    };
  }
  // Every factory of the table: `Mode` for the six mode states, EnterGame
  // and Exception for the two game-mode ones.
  void InstallAll() {
    StateFactories& factories = GetStateFactories();
    factories.prepare = Mode(kPrepareStateId);
    factories.requestRemote = Mode(kRequestRemoteStateId);
    factories.checkVersion = Mode(kCheckVersionStateId);
    factories.requestPatch = Mode(kRequestPatchStateId);
    factories.downloadFiles = Mode(kDownloadFilesStateId);
    factories.applyUpdate = Mode(kApplyUpdateStateId);
    factories.enterGame = EnterGame();
    factories.exception = Exception();
  }

  std::vector<StateRecord> records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  // The ids made, in order.
  std::vector<StateId> ids() const {
    std::vector<StateId> out;
    for (const StateRecord& r : records()) out.push_back(r.id);
    return out;
  }

 private:
  void Add(StateRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
  }

  mutable std::mutex mutex_;
  std::vector<StateRecord> records_;
};

class EngineDriverForTests {
 public:
  struct Options {
    // The settings' game folder (relative paths are from the program folder).
    std::wstring gamePath = L"game";
    // The player's address; "" lets the launcher check look it up.
    std::string ip = "127.0.0.1";
    // False: the first tick makes the launcher check as the product's first
    // engine tick does (the prepare hook must then be installed).
    bool engineStarted = true;
  };

  EngineDriverForTests() : EngineDriverForTests(Options()) {}
  explicit EngineDriverForTests(const Options& options)
      : savedHooks_(GetEngineHooks()),
        savedFactories_(GetStateFactories()),
        noDisplay_("DISPLAY", nullptr),
        window_(kMainThreadId),
        engine_(kMiscThreadId) {
    // Nothing an earlier test left in the process's one context carries over.
    LauncherContext::Instance().ResetForTests();
    window_.Run([mutex = messagesMutex_, messages = messages_] {
      // The start-up's reading of "save" (defaults in an empty program
      // folder) and the game file-name map.
      LauncherContext::Instance().Init(CommandLineOptions());
      LauncherContext::Instance().SetMainWindowTarget(
          1, [mutex, messages](uint32_t message, int64_t wParam, int64_t lParam) {
            std::lock_guard<std::mutex> lock(*mutex);
            messages->push_back(RecordedMessage{message, wParam, lParam});
          });
    });
    EngineHooks& hooks = GetEngineHooks();
    hooks.downloadManagerInit = [this] {
      DownloadManager& manager = DownloadManager::Instance();
      manager.SetClockForTesting(Clock());
      manager.Init();
      manager.dlcUrls.clear();
    };
    hooks.downloadManagerPump = [] { DownloadManager::Instance().Pump(); };
    hooks.downloadManagerShutdown = [] { DownloadManager::Instance().Shutdown(); };
    hooks.downloadManagerTogglePause = [] { DownloadManager::Instance().TogglePause(); };
    Run([&options] {
      LauncherContext& context = LauncherContext::Instance();
      context.SetGamePath(options.gamePath);
      context.SetIp(options.ip);
      context.engineStarted = options.engineStarted;
      context.StartEngine();
    });
  }

  ~EngineDriverForTests() {
    Run([] {
      LauncherContext& context = LauncherContext::Instance();
      context.StopEngine();
      context.engineStarted = false;
    });
    window_.Run([] { LauncherContext::Instance().SetMainWindowTarget(os::kNoWindow, nullptr); });
    GetStateFactories() = savedFactories_;
    GetEngineHooks() = savedHooks_;
  }

  EngineDriverForTests(const EngineDriverForTests&) = delete;
  EngineDriverForTests& operator=(const EngineDriverForTests&) = delete;

  // --- The engine, on thread 1. ---

  // Runs `work` on thread 1 and waits for it; the retired states are freed
  // afterwards, as the engine does after each step.
  void Run(const std::function<void()>& work) {
    engine_.Run([&work] {
      work();
      LauncherContext::Instance().DeleteRetiredStates();
    });
  }

  // LauncherContext::SetState(state) on thread 1.
  void SetState(std::unique_ptr<State> state) {
    State* const handed = state.release();
    Run([handed] { LauncherContext::Instance().SetState(std::unique_ptr<State>(handed)); });
  }

  // One engine tick on thread 1.
  void Tick() {
    Run([] { EngineTick(LauncherContext::Instance()); });
  }

  // Ticks (about every 2 ms) until `done`, asked on thread 1 after each
  // tick, holds, or `timeout` passes. True when it held.
  bool TickUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      bool held = false;
      Run([&] {
        EngineTick(LauncherContext::Instance());
        held = done();
      });
      if (held) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // --- The clock. ---

  // Milliseconds: the monotonic clock plus the time added by AdvanceClock.
  uint32_t NowMs() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           offsetMs_->load();
  }
  void AdvanceClock(uint32_t ms) { *offsetMs_ += ms; }
  // NowMs as a function that stays valid after the driver ends.
  std::function<uint32_t()> Clock() const {
    std::shared_ptr<std::atomic<uint32_t>> offset = offsetMs_;
    return [offset] {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
             offset->load();
    };
  }

  // --- The main window's messages, in the order posted. Each accessor
  // first waits until everything posted so far has been delivered. ---

  std::vector<RecordedMessage> AllMessages() {
    Flush();
    std::lock_guard<std::mutex> lock(*messagesMutex_);
    return *messages_;
  }
  std::vector<RecordedMessage> Messages(uint32_t message) {
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : AllMessages()) {
      if (m.message == message) found.push_back(m);
    }
    return found;
  }
  size_t Count(uint32_t message) { return Messages(message).size(); }
  // The percentages of the check progress (kMsgCheckProgress's lParam), in
  // order.
  std::vector<int64_t> CheckProgress() {
    std::vector<int64_t> values;
    for (const RecordedMessage& m : Messages(kMsgCheckProgress)) values.push_back(m.lParam);
    return values;
  }
  void ClearMessages() {
    Flush();
    std::lock_guard<std::mutex> lock(*messagesMutex_);
    messages_->clear();
  }

 private:
  // Waits until thread 0 has delivered everything posted to it so far.
  void Flush() {
    window_.Run([] {});
  }

  const EngineHooks savedHooks_;
  const StateFactories savedFactories_;
  ScopedEnvironmentVariable noDisplay_;
  std::shared_ptr<std::atomic<uint32_t>> offsetMs_ = std::make_shared<std::atomic<uint32_t>>(0);
  // Shared with the handler, which thread 0 may still hold briefly.
  std::shared_ptr<std::mutex> messagesMutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<RecordedMessage>> messages_ = std::make_shared<std::vector<RecordedMessage>>();
  TestFrameworkThread window_;
  TestFrameworkThread engine_;
};
