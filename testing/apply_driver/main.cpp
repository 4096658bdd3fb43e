// apply_driver: the apply step of a game update on its own, as the update
// engine runs it, with every file move slowed down, so that a test can kill
// it midway and see what the next run makes of what it left.
//
//   apply_driver PROGRAM_FOLDER REMOTE_VERSION
//
// In PROGRAM_FOLDER (the launcher's folder) the game folder is "game"; the
// update table is every file under "update", with its MD5 and size, for the
// version REMOTE_VERSION. Each move waits 20 ms before it is made. Exit
// status: 0 once the apply step has handed over to the next state, 1 when
// it did not within a minute, 2 for bad arguments or an unreadable update.
//
// Threads: the engine side on a thread 1 of its own, as the update tests
// run it (testing/support/engine_driver_for_tests.h); main only waits for it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "platform/os/file_faults.h"
#include "testing/support/engine_driver_for_tests.h"
#include "update/apply_update_state.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;

// Every file under "update" (relative paths with "/"), with its digest and
// size; false when one cannot be read.
bool TableOfUpdateFolder(VersionMap* table) {
  std::error_code error;
  for (fs::recursive_directory_iterator it("update", error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    VersionFileEntry entry;
    int64_t size = 0;
    if (!FileMd5Hex(it->path().string(), &entry.md5, &size)) return false;
    entry.size = static_cast<int32_t>(size);
    (*table)[it->path().lexically_relative("update").generic_string()] = entry;
  }
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: apply_driver PROGRAM_FOLDER REMOTE_VERSION\n");
    return 2;
  }
  const std::string remoteVersion = argv[2];
  std::error_code entered;
  fs::current_path(argv[1], entered);
  VersionMap update;
  if (entered || !TableOfUpdateFolder(&update)) {
    std::fprintf(stderr, "apply_driver: cannot read %s/update\n", argv[1]);
    return 2;
  }
  EngineDriverForTests engine;
  StateRecorder made;
  made.InstallAll();
  os::ScopedFileFaultsForTesting slow([](os::FileOperation op, const std::string&) {
    if (op == os::FileOperation::kMove) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
  });
  engine.Run([&] {
    LauncherContext& context = LauncherContext::Instance();
    context.SetRemoteGameVersion(remoteVersion);
    context.versionTable(VersionTable::kUpdateGame) = update;
  });
  engine.SetState(std::make_unique<ApplyUpdateState>(kGameUpdateMode));
  return engine.TickUntil([] { return CurrentId() != kApplyUpdateStateId; }) ? 0 : 1;
}
