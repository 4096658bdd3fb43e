// Test support for the version-map states: the recording factories of the
// states they switch to, a guard for the free-space hooks, and one content
// server for a whole test suite.
//
//   EngineDriverForTests engine;
//   StateRecorder made;                       // after the driver
//   InstallRecordingFactories(&made);
//   engine.SetState(std::make_unique<RequestRemoteState>(kGameUpdateMode));
//   engine.Tick();
//   EXPECT_EQ(MadeStates(made), (std::vector<MadeState>{{kCheckVersionStateId, kGameUpdateMode}}));
//
// Thread rules: the factories run on thread 1; the rest is used from the
// test's own thread.
// Header-only so that it never becomes part of a product library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "core/launcher_context.h"
#include "core/state.h"
#include "core/version_map.h"
#include "net/download_manager.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/state_factories.h"

// The id and mode of each state the recorder made, in order.
using MadeState = std::pair<StateId, UpdateMode>;
inline std::vector<MadeState> MadeStates(const StateRecorder& recorder) {
  std::vector<MadeState> made;
  for (const StateRecord& record : recorder.records()) made.emplace_back(record.id, record.mode);
  return made;
}

// What each exception state was made from, in order.
inline std::vector<StateFailure> FailuresOf(const StateRecorder& recorder) {
  std::vector<StateFailure> failures;
  for (const StateRecord& record : recorder.records()) {
    if (record.id == kExceptionStateId) failures.push_back(record.failure);
  }
  return failures;
}

// A copy of a version table, taken on thread 1.
inline VersionMap TableCopy(EngineDriverForTests& engine, VersionTable name) {
  VersionMap copy;
  engine.Run([&] { copy = LauncherContext::Instance().versionTable(name); });
  return copy;
}

// The download-server list the states hand to their requests.
inline void UseDownloadServers(EngineDriverForTests& engine, const std::vector<std::string>& urls) {
  engine.Run([urls] {
    DownloadManager& manager = DownloadManager::Instance();
    manager.dlcUrls = urls;
  });
}

// Every state factory the version-map states switch to, recording.
inline void InstallRecordingFactories(StateRecorder* recorder) {
  StateFactories& factories = GetStateFactories();
  factories.checkVersion = recorder->Mode(kCheckVersionStateId);
  factories.requestPatch = recorder->Mode(kRequestPatchStateId);
  factories.downloadFiles = recorder->Mode(kDownloadFilesStateId);
  factories.enterGame = recorder->EnterGame();
  factories.exception = recorder->Exception();
}

// Restores the process's free-space hooks when the test ends.
class ScopedFreeSpaceHooks {
 public:
  ScopedFreeSpaceHooks() : saved_(GetFreeSpaceHooks()) {}
  ~ScopedFreeSpaceHooks() { GetFreeSpaceHooks() = saved_; }
  ScopedFreeSpaceHooks(const ScopedFreeSpaceHooks&) = delete;
  ScopedFreeSpaceHooks& operator=(const ScopedFreeSpaceHooks&) = delete;

  // Every drive offers `bytes`.
  void SetAvailable(uint64_t bytes) {
    GetFreeSpaceHooks().measure = [bytes](const std::wstring&, uint64_t* available) {
      *available = bytes;
      return true;
    };
  }

 private:
  const FreeSpaceHooks saved_;
};

// One nginx content server for every test of a suite, serving a folder the
// tests write into (each test in a folder of its own), with CURL_CA_BUNDLE
// naming its authority while the suite runs.
class SuiteContentServer {
 public:
  static void Start() {
    instance() = std::make_unique<SuiteContentServer>();
    SuiteContentServer& s = *instance();
    std::filesystem::create_directories(s.scratch_.Path("root"));
    s.started_ = s.server_.Start(s.scratch_.Path("root"), s.scratch_.Path("nginx"));
    if (s.started_) s.bundle_.emplace("CURL_CA_BUNDLE", s.server_.CaFile().c_str());
  }
  static void Stop() { instance().reset(); }

  static bool started() { return instance() && instance()->started_; }
  static std::string error() { return instance() ? instance()->server_.error() : "not started"; }
  // The file's path below the served folder.
  static std::string File(const std::string& relative) { return instance()->scratch_.Path("root/" + relative); }
  // The base URL of a folder below the served folder, ending in "/".
  static std::string BaseUrl(const std::string& folder) { return instance()->server_.Url(folder + "/"); }

 private:
  static std::unique_ptr<SuiteContentServer>& instance() {
    static std::unique_ptr<SuiteContentServer> server;
    return server;
  }

  ScratchFolder scratch_;
  ContentServer server_;
  bool started_ = false;
  std::optional<ScopedEnvironmentVariable> bundle_;
};
