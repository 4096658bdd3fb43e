#include "core/launcher_threads.h"

#include "core/engine_hooks.h"
#include "core/self_replace.h"
#include "core/window_messages.h"
#include "platform/base/repeated_task.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "util/paths.h"

namespace {

constexpr wchar_t kResourceRoot[] = L"resources/";
constexpr wchar_t kTheme[] = L"themes/default";

}  // namespace

MiscThread::MiscThread(LauncherContext& context)
    : FrameworkThread("MiscThread", nbase::MessageLoopType::kDefault), context_(context) {}

MiscThread::~MiscThread() { StopFrameworkThread(); }

void MiscThread::Init() {
  nbase::ThreadRegistry::RegisterThread(kMiscThreadId);
  context_.StartEngine();
  context_.engineStarted = false;
  nbase::PostRepeatedTaskToThread(kMiscThreadId, ToWeakCallback([this] { EngineTick(context_); }),
                                  kEngineTickPeriodUs, -1);
}

void MiscThread::Cleanup() {
  context_.StopEngine();
  nbase::ThreadRegistry::UnregisterThread();
}

MainThread::MainThread(LauncherContext& context)
    : FrameworkThread("MainThread", nbase::MessageLoopType::kUI), context_(context) {}

MainThread::~MainThread() { StopFrameworkThread(); }

void MainThread::Init() {
  const EngineHooks& hooks = GetEngineHooks();
  // Registered first: the context's start runs on thread 0 and checks it.
  // It posts nothing, so its order against the registration changes nothing else.
  nbase::ThreadRegistry::RegisterThread(kMainThreadId);
  context_.Init();

  miscThread_.reset();
  miscThread_ = std::make_unique<MiscThread>(context_);
  // Without thread 1 the launcher still starts; what is posted to it is
  // dropped.
  if (!miscThread_->IsRunning() && miscThread_->StartFrameworkThread()) {
    miscThread_->WaitForStartEvent();
  }

  const std::wstring language = os::Utf8ToWide(context_.GetSettings().languageCode);
  if (hooks.openSkinArchive) hooks.openSkinArchive();
  if (hooks.startupUi) hooks.startupUi(kResourceRoot, kTheme, language);
  context_.LoadCommonConfig();
  nbase::PostRepeatedTaskToThread(kMainThreadId, ToWeakCallback([this] { RefreshTask(context_); }),
                                  kRefreshPeriodUs, -1);
  if (hooks.createMainForm) hooks.createMainForm();

  // An exit asked for before thread 0 could take tasks: the main window
  // closes the way its exit does (its teardown ends the loop); without one
  // the run ends now.
  if (context_.exitRequested) {
    if (context_.mainWindow() != os::kNoWindow) {
      context_.PostMainWindowMessage(kMsgQuit, 0, 0);
    } else if (std::shared_ptr<nbase::MessageLoop> loop = nbase::MessageLoop::Current()) {
      loop->Quit();
    }
  }
}

void MainThread::Cleanup() {
  const EngineHooks& hooks = GetEngineHooks();
  if (hooks.shutdownUi) hooks.shutdownUi();
  if (hooks.downloadManagerDisable) hooks.downloadManagerDisable();
  if (miscThread_) {
    miscThread_->StopFrameworkThread();
    miscThread_.reset();
  }
  // Thread 1 has stopped: the statistics hold its last numbers now.
  context_.SaveDownloadLog();

  const bool launcherStaged = context_.stagedUpdate.launcherStaged;
  if (launcherStaged || context_.stagedUpdate.cefStaged || context_.stagedUpdate.fontsStaged) {
    if (context_.stagedUpdate.fontsStaged && hooks.removeFonts) hooks.removeFonts();
    // Starts nothing when the restart after a launcher update already did.
    StartSelfReplace(GetProgramDir(), std::string(), launcherStaged);
  }
  // Last: the steps above run on thread 0 and check it. The loop has quit,
  // so what they post is dropped either way.
  nbase::ThreadRegistry::UnregisterThread();
}

void EngineTick(LauncherContext& context) {
  NBASE_CHECK_THREAD(1);
  const EngineHooks& hooks = GetEngineHooks();
  if (!context.engineStarted) {
    context.engineStarted = true;
    if (hooks.makePrepareState) context.SetState(hooks.makePrepareState(kLauncherUpdateMode));
    context.DeleteRetiredStates();
  }
  if (State* current = context.currentState()) {
    current->OnTick();
    context.DeleteRetiredStates();
  }
  if (State* preDownload = context.preDownloadState()) {
    preDownload->OnTick();
    context.DeleteRetiredStates();
  }
  if (hooks.downloadManagerPump) {
    hooks.downloadManagerPump();
    context.DeleteRetiredStates();
  }
}

void RefreshTask(LauncherContext& context) {
  NBASE_CHECK_THREAD(0);
  context.PostMainWindowMessage(kMsgPeriodicRefresh, 0, 0);
}
