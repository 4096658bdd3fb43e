// The launcher context's start-up, its engine side on thread 1, the state
// slots and the cross-thread requests.
#include "core/launcher_context.h"

#include <utility>

#include "core/engine_hooks.h"
#include "core/game_process.h"
#include "core/language_table.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "platform/base/message_loop.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

// Languages the start does not keep: "ja" runs as "vi".
constexpr int kJapaneseLanguageType = 2;
constexpr int kVietnameseLanguageType = 5;

}  // namespace

LauncherContext& LauncherContext::Instance() {
  // A function-local static is built once even when several threads make the first call together.
  static LauncherContext context;
  return context;
}

LauncherContext::LauncherContext() = default;

// Defined here, where core/state.h makes State a complete type; the header only declares it, and
// the unique_ptr members need the full type to destroy a state.
LauncherContext::~LauncherContext() = default;

void LauncherContext::ResetForTests() {
  // Thread 1's list, freed here as no other thread touches the context.
  FreeRetiredStates();
  versionTables_.Clear();
  {
    // Each lock is taken in a block of its own and released before the next, so no two are held
    // together.
    std::lock_guard<std::mutex> lock(textMutex_);
    // Must stay equal to the member's initial value in the header, or a reset context would differ
    // from a fresh one.
    launcherVersion_ = "1.0.0";
    localGameVersion_.clear();
    remoteGameVersion_.clear();
    displayVersion_.clear();
    remoteMapVersion_.clear();
    ip_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings_ = LauncherSettings();
    downloadLog_ = DownloadLog();
  }
  {
    std::lock_guard<std::mutex> lock(gameWindowsMutex_);
    gameWindows_.clear();
  }
  fileNameMap_.clear();
  mainWindow_ = os::kNoWindow;
  mainWindowHandler_ = nullptr;

  directoryOptions.Reset();
  serverSettings = ServerSettings();
  gid.clear();
  installPackageType.clear();
  channel.Reset();

  engineStarted = false;
  windowFlags.Reset();
  stagedUpdate.Reset();
  preDownload.Reset();
  autoEnterGame = false;
  exitRequested = false;
}

void LauncherContext::Init(const CommandLineOptions& options) {
  NBASE_CHECK_THREAD(0);
  const EngineHooks& hooks = GetEngineHooks();
  if (!IsDirectoryW(GetSaveDirW())) CreateDirTreeW(GetSaveDirW());
  windowFlags.firstRun = false;
  windowFlags.firstCloseOptionsPending = false;
  if (!LoadExtraConfig()) installPackageType.clear();

  if (!LoadEnvConfig()) {
    windowFlags.firstRun = true;
    // Set only when "EnvConfig.json" did not load, so an unreadable file counts as a first run
    // just as a missing one does.
    windowFlags.firstCloseOptionsPending = true;
    const std::wstring programFolder =
        NormalizeDirPathW(os::Utf8ToWide(GetModuleDirectory()), false);
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings_.languageType = UserDefaultLanguageType();
    // The "::" is needed: without it the lookup would stop at the member IsGameInstalled, which
    // takes one argument.
    settings_.gamePath =
        ::IsGameInstalled(programFolder, std::wstring()) ? programFolder : GetDefaultGameDirW();
  }
  // Runs after the block above has released the settings lock, and before the command line and the
  // "ja" replacement below. With a ja_JP locale the file therefore gets 2, while this run goes on
  // with 5.
  if (windowFlags.firstRun) SaveEnvConfig();

  if (!LoadDownloadLog()) {
    EditDownloadLog([](DownloadLog& log) { log = DownloadLog(); });
    SaveDownloadLog();
  }
  LoadGid();

  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    if (settings_.gamePath.empty()) settings_.gamePath = GetDefaultGameDirW();
    if (options.languageGiven) {
      const int index = FindLanguageIndex(os::WideToUtf8(options.language));
      // An unknown code gives -1 and leaves the language from the file or the locale in place.
      if (index >= 0) settings_.languageType = index;
    }
  }
  if (hooks.setCurrentChannel) hooks.setCurrentChannel(kChannel);
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    // Comes after the command line has been applied, so that a "ja" given there is replaced as
    // well.
    if (settings_.languageType == kJapaneseLanguageType) {
      settings_.languageType = kVietnameseLanguageType;
    }
  }
  if (hooks.setImageLanguage) hooks.setImageLanguage(LanguageCodeAt(0));
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    // Derived last, once languageType is final. An index outside the table, such as 40 from an
    // edited file, gives the code "en" but stays 40 in languageType.
    settings_.languageCode = LanguageCodeAt(settings_.languageType);
  }
  LoadSettingJson();
  if (hooks.installFonts) hooks.installFonts();

  fileNameMap_ = {
      {L"ZELT_Data/Resources/unity_default_resources",
       L"ZELT_Data/Resources/unity default resources"},
      {L"ZELT_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex",
       L"ZELT_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex"},
  };
}

void LauncherContext::StartEngine() {
  NBASE_CHECK_THREAD(1);
  const EngineHooks& hooks = GetEngineHooks();
  if (hooks.downloadManagerInit) hooks.downloadManagerInit();
  stagedUpdate.Reset();
  windowFlags.languageChanged = false;
  autoEnterGame = false;
  CreateVersionTables();
  ListPreDownloadFolders();
  ReadLauncherVersion();
  ReadGameVersion();
}

void LauncherContext::StopEngine() {
  NBASE_CHECK_THREAD(1);
  const EngineHooks& hooks = GetEngineHooks();
  if (hooks.downloadManagerShutdown) hooks.downloadManagerShutdown();
  if (currentState_) {
    // Null tells the state that no other follows; it is still in its slot while OnExit runs.
    currentState_->OnExit(nullptr);
    retiredStates_.push_back(TakeState(&currentState_));
  }
  // The pre-download state is freed without its exit.
  if (preDownloadState_) retiredStates_.push_back(TakeState(&preDownloadState_));
  // The states are destroyed before the version tables are emptied, so their destructors still
  // find the tables filled.
  DeleteRetiredStates();
  EraseVersionTables();
}

std::unique_ptr<State> LauncherContext::TakeState(std::unique_ptr<State>* slot) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Only moves the pointer. The state is destroyed later and outside stateMutex_, which is not
  // recursive: a destructor asking for GetCurrentStateInfo under it would deadlock.
  return std::move(*slot);
}

State* LauncherContext::currentState() const {
  NBASE_CHECK_THREAD(1);
  return currentState_.get();
}

State* LauncherContext::preDownloadState() const {
  NBASE_CHECK_THREAD(1);
  return preDownloadState_.get();
}

void LauncherContext::SetState(std::unique_ptr<State> next) {
  NBASE_CHECK_THREAD(1);
  // -1 stands for an empty slot, as in a default StateInfo.
  const StateId a = currentState_ ? currentState_->GetId() : -1;
  const StateId b = next ? next->GetId() : -1;
  if (a == b) {
    if (!currentState_ || !next) return;
    // A second request for a state of the same kind and mode: refused.
    if ((currentState_->mode != 0) == (next->mode != 0)) return;
  }
  // Called without the lock and before the switch, so other threads still see the old state until
  // its exit is done.
  if (currentState_) currentState_->OnExit(next.get());
  // Kept because `next` is empty after the move below.
  State* const entered = next.get();
  std::unique_ptr<State> old;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    old = std::move(currentState_);
    currentState_ = std::move(next);
  }
  // A new current state ends the error shown by the one it replaces (the
  // error state, or a run that asked a free-space question). A state made
  // for the pre-download slot, or refused above, leaves the flag alone: an
  // error box that is still open keeps the automatic update from starting.
  if (entered != nullptr) {
    windowFlags.errorShown = false;
    // Runs outside the lock, so the state may query the context or even call SetState. Such a
    // nested call only retires `entered`, and `old` is still owned here, so both pointers stay
    // valid until OnEnter returns.
    entered->OnEnter(old.get());
  }
  // The old state may be the one whose OnTick or callback called us: it is
  // freed once that has returned.
  if (old) retiredStates_.push_back(std::move(old));
}

void LauncherContext::DeleteRetiredStates() {
  NBASE_CHECK_THREAD(1);
  FreeRetiredStates();
}

void LauncherContext::FreeRetiredStates() {
  // A destructor may retire more; loop until none is left.
  while (!retiredStates_.empty()) {
    std::vector<std::unique_ptr<State>> retired;
    // The destructors run on a local vector; one that retires a further state then appends to the
    // member, not to the vector being cleared.
    retired.swap(retiredStates_);
    retired.clear();
  }
}

StateInfo LauncherContext::GetCurrentStateInfo() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (!currentState_) return StateInfo();
  return StateInfo{true, currentState_->GetId(), currentState_->mode};
}

StateInfo LauncherContext::GetPreDownloadStateInfo() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (!preDownloadState_) return StateInfo();
  return StateInfo{true, preDownloadState_->GetId(), preDownloadState_->mode};
}

void LauncherContext::WithStatesLocked(
    const std::function<void(const State* current, const State* preDownload)>& reader) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The pointers are good only during the call: once the lock is released, thread 1 may take a
  // state out of its slot and free it.
  reader(currentState_.get(), preDownloadState_.get());
}

void LauncherContext::RestartUpdateCheck() {
  autoEnterGame = false;
  nbase::ThreadRegistry::PostTask(kMiscThreadId, [this] {
    const EngineHooks& hooks = GetEngineHooks();
    if (hooks.makePrepareState) SetState(hooks.makePrepareState(kLauncherUpdateMode));
    // Safe point for freeing: SetState has returned and this task was not called from a state's
    // code.
    DeleteRetiredStates();
  });
}

void LauncherContext::RestartUpdate(bool autoEnter, bool honourDisable) {
  // The server setting counts only when the caller honours it: with it set, (true, true) gives
  // false, but (true, false) gives true. The flag is stored on the calling thread, before the task
  // is posted.
  autoEnterGame = autoEnter && !(honourDisable && serverSettings.DisableAutoEnterGame);
  nbase::ThreadRegistry::PostTask(kMiscThreadId, [this] {
    const EngineHooks& hooks = GetEngineHooks();
    if (hooks.makePrepareState) SetState(hooks.makePrepareState(kGameUpdateMode));
    DeleteRetiredStates();
  });
}

void LauncherContext::StartPreDownload() {
  nbase::ThreadRegistry::PostTask(kMiscThreadId, [this] {
    const EngineHooks& hooks = GetEngineHooks();
    // Tested inside the task on thread 1, so of two requests queued together the second finds the
    // slot filled and does nothing.
    if (preDownloadState_ || !hooks.makePreDownloadState) return;
    std::unique_ptr<State> state = hooks.makePreDownloadState();
    if (!state) return;
    State* const entered = state.get();
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      preDownloadState_ = std::move(state);
    }
    // Should OnEnter stop the pre-download at once, the state is merely retired, and it is freed
    // by the next line after OnEnter has returned.
    entered->OnEnter(nullptr);
    DeleteRetiredStates();
  });
}

void LauncherContext::StopPreDownloadNow() {
  NBASE_CHECK_THREAD(1);
  if (!preDownloadState_) return;
  preDownloadState_->OnExit(nullptr);
  // OnExit may have emptied the slot itself.
  if (preDownloadState_) retiredStates_.push_back(TakeState(&preDownloadState_));
}

void LauncherContext::StopPreDownload(bool now) {
  if (now) {
    // Nothing is freed on this path, because the caller may be the pre-download state itself; the
    // next DeleteRetiredStates does that.
    StopPreDownloadNow();
    return;
  }
  nbase::ThreadRegistry::PostTask(kMiscThreadId, [this] {
    StopPreDownloadNow();
    DeleteRetiredStates();
  });
}

void LauncherContext::TogglePauseDownload() {
  nbase::ThreadRegistry::PostTask(kMiscThreadId, [] {
    const EngineHooks& hooks = GetEngineHooks();
    if (hooks.downloadManagerTogglePause) hooks.downloadManagerTogglePause();
  });
}

void LauncherContext::ReloadResourcesThen(std::function<void()> then) {
  // The lambda is mutable so that `then` can be moved on to thread 1; in a const lambda std::move
  // would only copy it.
  nbase::ThreadRegistry::PostTask(kMainThreadId, [this, then = std::move(then)]() mutable {
    const EngineHooks& hooks = GetEngineHooks();
    if (hooks.openSkinArchive) hooks.openSkinArchive();
    if (hooks.reloadSkinAndLanguage) hooks.reloadSkinAndLanguage();
    stagedUpdate.skinUpdateState = 0;
    // A failed read only leaves out the message; `then` is still posted below, so the caller's
    // next step does not depend on it.
    if (LoadCommonConfig()) PostMainWindowMessage(kMsgResourcesReloaded, 0, 0);
    if (then) nbase::ThreadRegistry::PostTask(kMiscThreadId, std::move(then));
  });
}

void LauncherContext::ApplyLanguageSwitch(const std::wstring& language) {
  NBASE_CHECK_THREAD(0);
  const EngineHooks& hooks = GetEngineHooks();
  // Without a currentLanguage hook there is nothing to compare with, and the switch is carried out
  // each time.
  if (hooks.currentLanguage && hooks.currentLanguage() == language) return;
  if (hooks.setCurrentLanguage) hooks.setCurrentLanguage(language);
  if (hooks.setButtonFontSlots) hooks.setButtonFontSlots();
  if (hooks.reloadSkinAndLanguage) hooks.reloadSkinAndLanguage();
  if (LoadCommonConfig()) PostMainWindowMessage(kMsgResourcesReloaded, 0, 0);
}

void LauncherContext::RequestExit() {
  // The exchange returns the former value, so exactly one caller gets false, even when several
  // threads ask at the same moment.
  const bool again = exitRequested.exchange(true);
  nbase::ThreadRegistry::PostTask(kMainThreadId, [this, again] {
    // Window and handler are looked at when the task runs, not when the exit is requested, since
    // the handler belongs to thread 0.
    if (!again && mainWindow_.load() != os::kNoWindow && mainWindowHandler_) {
      mainWindowHandler_(kMsgQuit, 0, 0);
      return;
    }
    if (std::shared_ptr<nbase::MessageLoop> loop = nbase::MessageLoop::Current()) loop->Quit();
  });
}

bool LauncherContext::LoadCommonConfig() {
  NBASE_CHECK_THREAD(0);
  const EngineHooks& hooks = GetEngineHooks();
  // An unset hook counts as nothing read, so the callers above then post no kMsgResourcesReloaded.
  return hooks.loadCommonConfig && hooks.loadCommonConfig();
}

void TogglePauseDownload() { LauncherContext::Instance().TogglePauseDownload(); }

void ApplyLanguageSwitch(const std::wstring& language) {
  LauncherContext::Instance().ApplyLanguageSwitch(language);
}
