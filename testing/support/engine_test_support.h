// Test support for the launcher context and its threads: a framework
// thread registered under a given id that runs what the test hands it, an
// update state that records what is done to it, a guard that restores the
// process's engine hooks, and a fixture with all of these around a fresh
// context in a program folder of its own.
//
//   RegisteredTestThread engine(kMiscThreadId);
//   EventLog log;
//   engine.Run([&] { context.SetState(std::make_unique<FakeState>("a", 1, 0, &log)); });
//   EXPECT_EQ(log.All(), (Events{"a enter none"}));
//
// Thread rules: an EventLog may be written from any thread; the rest is
// used from the test's own thread. Header-only so that it never becomes
// part of a product library.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "core/state.h"
#include "platform/base/framework_thread.h"
#include "platform/base/thread_registry.h"
#include "platform/base/waitable_event.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

using Events = std::vector<std::string>;

class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  Events All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The events that begin with `prefix`, in order.
  Events Starting(const std::string& prefix) const {
    Events out;
    for (const std::string& e : All()) {
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  Events events_;
};

// A state that logs "<name> enter <previous>", "<name> tick" (the first
// tick only, unless logEveryTick), "<name> exit <next>" and
// "<name> deleted"; "none" stands for no state. `onTick` runs inside each
// OnTick, and the state touches its own members after it, so a state freed
// by its own switch shows up under the address sanitizer.
class FakeState : public State {
 public:
  FakeState(std::string name, StateId id, UpdateMode mode, EventLog* log)
      : State(mode), name(std::move(name)), id_(id), log_(log) {}
  ~FakeState() override { log_->Add(name + " deleted"); }

  StateId GetId() const override { return id_; }
  void OnEnter(State* previous) override { log_->Add(name + " enter " + NameOf(previous)); }
  void OnTick() override {
    if (ticks == 0 || logEveryTick) log_->Add(name + " tick");
    if (onTick) onTick(*this);
    ++ticks;
  }
  void OnExit(State* next) override { log_->Add(name + " exit " + NameOf(next)); }

  static std::string NameOf(const State* state) {
    const auto* fake = dynamic_cast<const FakeState*>(state);
    return fake != nullptr ? fake->name : (state != nullptr ? "other" : "none");
  }

  const std::string name;
  std::function<void(FakeState&)> onTick;
  bool logEveryTick = false;
  int ticks = 0;

 private:
  const StateId id_;
  EventLog* const log_;
};

// A thread registered under `id` for its whole run. Run() hands it a task
// and waits until it (and everything posted to the thread before it) has
// run.
class RegisteredTestThread : public nbase::FrameworkThread {
 public:
  explicit RegisteredTestThread(int id, bool start = true)
      : FrameworkThread("TestThread" + std::to_string(id)), id_(id) {
    if (start) Start();
  }
  ~RegisteredTestThread() override { StopFrameworkThread(); }

  void Start() {
    ASSERT_TRUE(StartFrameworkThread());
    ASSERT_TRUE(WaitForStartEvent());
  }
  void Run(std::function<void()> task) {
    nbase::WaitableEvent done;
    ASSERT_TRUE(nbase::ThreadRegistry::PostTask(id_, [&] {
      task();
      done.Signal();
    }));
    done.Wait();
  }

 private:
  void Init() override { ASSERT_TRUE(nbase::ThreadRegistry::RegisterThread(id_)); }
  void Cleanup() override { nbase::ThreadRegistry::UnregisterThread(); }

  const int id_;
};

// Restores the process's engine hooks when the test ends.
class ScopedEngineHooks {
 public:
  ScopedEngineHooks() : saved_(GetEngineHooks()) {}
  ~ScopedEngineHooks() { GetEngineHooks() = saved_; }
  ScopedEngineHooks(const ScopedEngineHooks&) = delete;
  ScopedEngineHooks& operator=(const ScopedEngineHooks&) = delete;

  EngineHooks& hooks() { return GetEngineHooks(); }

 private:
  EngineHooks saved_;
};

// Each test runs in its own program folder, without an X server, with a
// fresh context and the process's hooks restored afterwards.
class LauncherContextFixture : public ::testing::Test {
 protected:
  LauncherContextFixture() : inside_(scratch_.path()), noDisplay_("DISPLAY", nullptr) {}

  std::unique_ptr<FakeState> Fake(const std::string& name, StateId id, UpdateMode mode) {
    return std::make_unique<FakeState>(name, id, mode, &log_);
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedEnvironmentVariable noDisplay_;
  ScopedEngineHooks hooks_;
  EventLog log_;
  LauncherContext context_;
};
