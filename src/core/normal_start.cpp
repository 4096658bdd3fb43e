#include "core/normal_start.h"

#include <memory>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "core/launcher_threads.h"
#include "core/single_instance.h"
#include "platform/os/named_lock.h"
#include "platform/os/termination_signals.h"

int RunNormalStart() {
  LauncherContext& context = LauncherContext::Instance();
  // First, while this is the only thread: every thread started from here
  // on leaves SIGINT and SIGTERM to the watcher.
  std::unique_ptr<os::TerminationSignalWatcher> signals =
      os::TerminationSignalWatcher::Start([&context](int) { context.RequestExit(); });

  os::NamedLock instance;
  if (!AcquireSingleInstance(&instance)) return 0;

  const EngineHooks& hooks = GetEngineHooks();
  const bool browserStarted = hooks.startBrowser && hooks.startBrowser();
  {
    MainThread mainThread(context);
    mainThread.RunThreadLoopOnCurrentThread();
  }
  if (browserStarted && hooks.shutdownBrowser) hooks.shutdownBrowser();
  signals.reset();
  return 0;
}
