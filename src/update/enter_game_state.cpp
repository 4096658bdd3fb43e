/*
 * Keeps the launcher at the point where the game can be started, and looks for newer versions
 * while it waits. Entry either offers a restart into a staged launcher update or, with
 * autoEnterGame set, starts the game; after that OnTick drives the page refresh, the launcher
 * check and the pre-download check from one clock. The pre-download check is a chain of up to five
 * blocking requests: Request stores the step number, OnRequestDone picks the handler by it, and
 * the handler sends the next request from inside the reply. The two address lists and the
 * manager's server lists carry results from one step to the next. The chain's last step,
 * FinishPreDownloadCheck, chooses the page the main window shows or resumes a pre-download.
 */
#include "update/enter_game_state.h"

#include <chrono>
#include <fstream>
#include <utility>

#include <json/json.h>

#include "core/dialog_requests.h"
#include "core/game_process.h"
#include "core/launcher_context.h"
#include "core/self_replace.h"
#include "core/server_settings.h"
#include "core/version_triple.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/trace_log.h"
#include "platform/base/thread_check.h"
#include "platform/os/file_faults.h"
#include "platform/os/wide_text.h"
#include "update/directory_reply.h"
#include "update/error_texts.h"
#include "update/request_names.h"
#include "update/request_reply.h"
#include "update/state_callbacks.h"
#include "update/version_check_rules.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

constexpr uint32_t kMinuteMs = 60000;
constexpr int kDefaultRefreshMinutes = 8 * 60;
constexpr int kDefaultUpdateMinutes = 12 * 60;
constexpr int kDefaultPreDownloadMinutes = 30;
constexpr uint32_t kTickModulus = 0x7FFFFFFF;


// The pre-download page of kMsgPreDownloadPage.
constexpr int64_t kPreDownloadPageNone = 0;
constexpr int64_t kPreDownloadPageOffer = 1;
constexpr int64_t kPreDownloadPageFinished = 3;

// The timers' last runs; they outlive each state, and only the refresh time
// keeps its value across entries. Thread 1.
struct EnterGameTimes {
  // Starts at 0, so the first refresh of a run is due once the clock itself reads at least the
  // refresh interval.
  uint32_t lastRefresh = 0;
  uint32_t lastLauncherCheck = 0;
  uint32_t lastPreDownloadCheck = 0;
};
EnterGameTimes& Times() {
  static EnterGameTimes times;
  return times;
}

// A steady clock, so setting the system time does not shift the timers. The cast keeps the low 32
// bits, which wrap after about 49.7 days.
uint32_t MonotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void PostPreDownloadPage(int64_t page) {
  LauncherContext::Instance().PostMainWindowMessage(kMsgPreDownloadPage, page, 0);
}

// A notice with the one confirm button and no answer.
void ShowGameNotice(const wchar_t* contentId) {
  ShowMsgBox(LauncherContext::Instance(), os::kNoWindow, L"STRING_ERROR_NOTICE", contentId, L"", L"STRING_CONFIRM",
             nullptr, false);
}

// Copies a readable `from` over `to` and removes `from` once the copy is in.
void MoveIntoGameSave(const std::string& from, const std::string& to) {
  // Opening the file is the test for its presence: a missing or unreadable source leaves both
  // paths alone. The stream is a temporary and is closed again before the copy and the delete.
  if (!std::ifstream(from, std::ios::binary).is_open()) return;
  if (os::CopyFileReplacing(from, to) == 0) DeleteFileIfExists(from);
}

// Thread 0: the answer to the launcher-update notice. Acts only while the
// state that asked is still current and the main window exists.
void RestartIntoLauncherUpdate(uint64_t runToken) {
  LauncherContext& context = LauncherContext::Instance();
  bool current = false;
  // The token is compared, not a state pointer, because the state that asked may have been freed
  // while the box was open.
  context.WithStatesLocked([&current, runToken](const State* state, const State*) {
    current = state != nullptr && state->runToken == runToken;
  });
  if (!current || context.mainWindow() == os::kNoWindow) return;
  // Reads and clears the flag in one step, so a second pass through here would no longer hand over
  // a staged launcher.
  const bool staged = context.stagedUpdate.launcherStaged.exchange(false);
  // The main window's own close: it ends the launcher's run.
  context.PostMainWindowMessage(kMsgQuit, 0, 0);
  StartSelfReplace(GetProgramDir(), kReplaceLauncher, staged);
}

}  // namespace

// The defaults give 28,800,000 ms for the refresh, 43,200,000 ms for the launcher check and
// 1,860,000 ms for the pre-download check. The products are 32-bit and fit for values up to 71581
// minutes.
EnterGameIntervals EnterGameIntervalsOf(int32_t refreshInterval, int32_t updateInterval) {
  EnterGameIntervals intervals;
  intervals.refreshMs = static_cast<uint32_t>(IntervalMinutesOr(refreshInterval, kDefaultRefreshMinutes)) * kMinuteMs;
  intervals.updateMs = static_cast<uint32_t>(IntervalMinutesOr(updateInterval, kDefaultUpdateMinutes)) * kMinuteMs;
  // Takes the same setting as the launcher check but its own default, plus one minute. A setting
  // that yields 60 minutes gives 3,600,000 ms there and 3,660,000 ms here.
  intervals.preDownloadMs =
      static_cast<uint32_t>(IntervalMinutesOr(updateInterval, kDefaultPreDownloadMinutes)) * kMinuteMs + kMinuteMs;
  return intervals;
}

// The unsigned difference needs no case for a clock that wrapped. With now 5 and last 0x7FFFFFF0
// it is 0x80000015, far above the default intervals, so the timer fires at once after a wrap and
// does not stall.
bool TimerDue(uint32_t now, uint32_t last, uint32_t interval) { return static_cast<uint32_t>(now - last) >= interval; }

// Accepts two shapes: {"version": "1_0_2"} and {"version": {"md5": "1_0_2"}} both give "1_0_2".
// Anything else gives an empty text. The isObject tests come before isMember because jsoncpp
// rejects a member lookup on an array or a number.
std::string VersionTextOfReply(const std::string& reply) {
  Json::Value root;
  if (!ParseJsonText(reply, &root, nullptr) || !root.isObject() || !root.isMember("version")) return std::string();
  const Json::Value& version = root["version"];
  std::string text;
  if (version.isString()) return version.asString();
  if (version.isObject() && version.isMember("md5") && JsonValueText(version["md5"], &text)) return text;
  return std::string();
}

// Sums what a pre-download would fetch, counting the patch in place of the whole file where one is
// listed. With files of 300000 and 70000 bytes and a 5000 byte patch for the first, the total is
// 75000, or 370000 when patchOption is 0.
uint64_t PreDownloadSizeOf(const VersionMap& update, const VersionMap& patches, int32_t patchOption) {
  const bool usePatches = patchOption > 0 && !patches.empty();
  uint64_t total = 0;
  for (const auto& [path, entry] : update) {
    // Both branches yield an iterator of the same map, so the comparison with patches.end() below
    // holds with patches switched off too.
    const auto patch = usePatches ? patches.find(path) : patches.end();
    const int32_t size = patch != patches.end() ? patch->second.size : entry.size;
    // Sizes are signed: a negative one cast to uint64_t would become a huge number and swamp the
    // total, so it adds nothing.
    if (size > 0) total += static_cast<uint64_t>(size);
  }
  return total;
}

EnterGameState::EnterGameState() : EnterGameState(MonotonicMs) {}

EnterGameState::EnterGameState(std::function<uint32_t()> clock) : State(kGameUpdateMode), clock_(std::move(clock)) {}

// Readings run from 0 to 0x7FFFFFFE. The stored last-run times come from here too, so TimerDue
// compares values of the same range.
uint32_t EnterGameState::Now() const { return clock_() % kTickModulus; }

void EnterGameState::OnEnter(State* /*previous*/) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  result = 0;
  step_ = 0;
  downloadAddresses_.clear();
  preDownloadAddresses_.clear();
  intervals_ = EnterGameIntervalsOf(context.serverSettings.RefreshInterval, context.serverSettings.UpdateInterval);
  // A full updateMs has to pass after each entry before the launcher check. A time left from an
  // earlier entry could make the first tick leave this state for another update check straight
  // away.
  Times().lastLauncherCheck = Now();
  // Zero, not Now(): the pre-download check need not wait a whole interval after entry, only until
  // the clock reads at least preDownloadMs.
  Times().lastPreDownloadCheck = 0;

  const bool staged = context.stagedUpdate.launcherStaged || context.stagedUpdate.cefStaged || context.stagedUpdate.fontsStaged;
  if (staged && context.stagedUpdate.launcherUpdateNoticePending) {
    OfferLauncherRestart();
    // While the restart is on offer the game is not started, even with autoEnterGame set.
    return;
  }
  if (context.autoEnterGame) StartGame();
}

void EnterGameState::OfferLauncherRestart() {
  LauncherContext& context = LauncherContext::Instance();
  // Cleared before the box is shown, so entering this state again does not repeat the offer.
  context.stagedUpdate.launcherUpdateNoticePending = false;
  context.PostMainWindowMessage(kMsgShowWindow, 0, 0);
  const bool forced = context.directoryOptions.forceUpdateLauncher;
  // The answer arrives later on thread 0, when this state may be gone, so the callback holds
  // copies of the token and the flag and never touches the state itself.
  const uint64_t token = runToken;
  // Forced: one button, and any way of closing the box restarts.
  ShowMsgBox(context, os::kNoWindow, L"STRING_UPDATE_NOTICE", L"STRING_UPDATE_LAUNCHER",
             forced ? L"" : L"STRING_CANCEL", L"STRING_CONFIRM",
             [forced, token](int answer) {
               if (!forced && answer == 0) return;
               RestartIntoLauncherUpdate(token);
             },
             false);
}

// Hashes the game's version map file first, because the start call needs that MD5; without it
// nothing has been changed yet when the notice appears. The log reset and the move of the save
// files come next, and they happen even if no instance slot turns out to be free.
void EnterGameState::StartGame() {
  LauncherContext& context = LauncherContext::Instance();
  const std::wstring gamePath = context.GetGamePath();
  const std::wstring mapPath = ModeFilesOf(kGameUpdateMode, gamePath).mapPath;
  std::string md5;
  bool hashed = false;
  if (!mapPath.empty()) {
    std::ifstream in(os::WideToUtf8(mapPath), std::ios::binary);
    int64_t count = 0;
    hashed = in.is_open() && StreamMd5Hex(in, &md5, &count);
  }
  if (!hashed) {
    ShowGameNotice(L"STRING_ERROR_CHECK_GAME_FAILED");
    return;
  }
  context.EditDownloadLog([](DownloadLog& log) {
    log.downloadSize = 0;
    log.downloadSpeed = 0;
    log.downloadTime = 0;
  });
  const std::string gameSave = os::WideToUtf8(JoinPathW(gamePath, L"save"));
  // Made before the moves, which copy into this folder.
  CreateDirTree(gameSave);
  for (const char* name : {"gid.txt", "TransToGame"}) {
    MoveIntoGameSave(JoinPath(GetSaveDir(), name), JoinPath(gameSave, name));
  }

  std::vector<int> freeSlots;
  CountGameInstances(&freeSlots);
  if (freeSlots.empty()) {
    ShowGameNotice(L"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
    return;
  }
  // The launcher hides only behind a game that runs; a failed start is
  // shown to the player instead, and its cause goes to the trace log.
  std::string startError;
  if (!context.StartGame(md5, freeSlots.front(), &startError)) {
    DownloadTraceLog().Append("game start failed:" + OneLineText(startError) + "\n");
    ShowGameNotice(L"STRING_ERROR_CHECK_GAME_FAILED");
    return;
  }
  context.PostMainWindowMessage(kMsgHideWindow, 0, 0);
  bool firstInstall = false;
  // The flag is read and cleared in one edit, and the log is saved only if it was set, so later
  // starts skip the save.
  context.EditDownloadLog([&firstInstall](DownloadLog& log) {
    firstInstall = log.firstInstall;
    log.firstInstall = false;
  });
  if (firstInstall) context.SaveDownloadLog();
}

// The page refresh runs even while a chain is under way; the rest waits for step_ to be 0. If both
// checks are due in one tick, the launcher check wins and the pre-download check is left for a
// later entry.
void EnterGameState::OnTick() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  EnterGameTimes& times = Times();
  const uint32_t now = Now();
  if (TimerDue(now, times.lastRefresh, intervals_.refreshMs)) {
    times.lastRefresh = now;
    context.PostMainWindowMessage(kMsgRebuildPages, 0, 0);
  }
  if (step_ != 0) return;
  DownloadManager::Instance().SendQueuedPost();
  // Looked at again because the call above leaves this state's code, and a second chain must not
  // start on top of a running one.
  if (step_ != 0) return;
  if (TimerDue(now, times.lastLauncherCheck, intervals_.updateMs)) {
    times.lastLauncherCheck = now;
    // Posts a launcher-mode prepare state, which replaces this one.
    context.RestartUpdateCheck();
    return;
  }
  if (!TimerDue(now, times.lastPreDownloadCheck, intervals_.preDownloadMs)) return;
  // Not recorded: the check waits for the first tick with a game version.
  if (context.GetLocalGameVersion().empty()) return;
  times.lastPreDownloadCheck = now;
  StartCheckChain();
}

void EnterGameState::StartCheckChain() {
  LauncherContext& context = LauncherContext::Instance();
  DownloadManager& manager = DownloadManager::Instance();
  // A running pre-download keeps its servers: the chain's lists are put
  // back once its blocking requests are done.
  const bool keepLists = context.preDownloadState() != nullptr;
  // A copy, because OnDirectoryReply replaces the manager's lists while the chain runs.
  std::vector<std::string> dlcUrls = manager.dlcUrls;
  Request(1, manager.gateUrls, BuildPreDownloadGateUrl());
  // The requests nest, so the whole chain is over when Request returns. Without a running
  // pre-download the lists stay as the chain left them, which a pre-download started at its end
  // relies on.
  if (keepLists) manager.dlcUrls = std::move(dlcUrls);
}

void EnterGameState::Request(int step, const std::vector<std::string>& servers, const std::string& name) {
  DownloadManager& manager = DownloadManager::Instance();
  // Set before the call, since OnRequestDone reads it during the call to tell which reply it has.
  step_ = step;
  if (name.empty()) {
    // A name that could not be built safely is a failed request.
    OnRequestDone(-1, std::string(), nullptr, 0, std::string());
    return;
  }
  // Blocking: the reply reaches OnRequestDone before the call returns.
  manager.DownloadMemory(servers, name, "", OnStateRequestDone, kEnterGameStateId);
  // A request the manager refused without an answer (it is shutting down)
  // must not leave the chain marked as under way.
  step_ = 0;
}

void EnterGameState::OnRequestDone(int32_t code, std::string /*url*/, const uint8_t* data, int32_t size,
                                   std::string /*message*/) {
  NBASE_CHECK_THREAD(1);
  const int step = step_;
  // An empty object stands in for the two optional replies, so the failure takes the same path as
  // a reply with no entries: the gate goes on to the directory request, the patch list to
  // FinishPreDownloadCheck.
  if (code < 0) {
    // The gate and the patch list are optional; any other failure ends it.
    if (step == 1) {
      OnGateReply("{}");
    } else if (step == 5) {
      OnPreDownloadPatchListReply("{}");
    } else {
      step_ = 0;
    }
    return;
  }
  const std::string reply = ReplyText(data, size);
  switch (step) {
    case 1: OnGateReply(reply); break;
    case 2: OnDirectoryReply(reply); break;
    case 3: OnRemoteVersionReply(reply); break;
    case 4: OnPreDownloadVersionReply(reply); break;
    case 5: OnPreDownloadPatchListReply(reply); break;
    default: step_ = 0; break;
  }
}

void EnterGameState::OnGateReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  // Each reply handler clears the step first, so an early return ends the chain and the next due
  // check can start a new one.
  step_ = 0;
  std::string error;
  // An empty or unreadable reply leaves the list empty; the directory's
  // "PreDlcAddr" may fill it next.
  ReadPcAddr(reply, &preDownloadAddresses_, &error);
  Request(2, DownloadManager::Instance().gateUrls, BuildGateUrl());
}

void EnterGameState::OnDirectoryReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  step_ = 0;
  std::string error;
  // The gate's addresses take precedence: the directory is asked for pre-download addresses only
  // when the gate gave none.
  const bool wantPreDownload = preDownloadAddresses_.empty();
  if (!ReadDlcAddr(reply, &downloadAddresses_, &preDownloadAddresses_, &error, wantPreDownload)) return;
  DownloadManager& manager = DownloadManager::Instance();
  // Must come before the request, which reads the list back from the manager.
  manager.SetServerUrls(downloadAddresses_);
  Request(3, manager.dlcUrls, "version_map.txt");
}

void EnterGameState::OnRemoteVersionReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  step_ = 0;
  const std::string version = VersionTextOfReply(reply);
  if (!IsVersionFolderText(version)) return;
  LauncherContext& context = LauncherContext::Instance();
  // Stored before the early returns below, so the start button learns of a game update even while
  // a pre-download is running or paused.
  context.SetRemoteGameVersion(version);
  if (context.IsGameUpdateAvailable()) context.PostMainWindowMessage(kMsgRefreshStartButton, 0, 0);
  if (context.preDownloadState() != nullptr || context.preDownload.preDownloadPaused) return;
  // This post does not end the chain; a later step may still put up another page.
  if (!context.preDownload.preDownloadFolders.empty() && context.RemoveOldPreDownloads() <= 0) {
    PostPreDownloadPage(kPreDownloadPageNone);
  }
  if (preDownloadAddresses_.empty()) {
    PostPreDownloadPage(kPreDownloadPageNone);
    return;
  }
  DownloadManager& manager = DownloadManager::Instance();
  // The file name is the same as in step 3, so it is this switch of servers that makes the reply
  // the pre-download's version map.
  manager.SetServerUrls(preDownloadAddresses_);
  Request(4, manager.dlcUrls, "version_map.txt");
}

void EnterGameState::OnPreDownloadVersionReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  step_ = 0;
  VersionMap remote;
  std::string error;
  // An unreadable map ends the chain with the previous table, wanted version and page untouched.
  if (!ParseVersionMap(reply, &remote, &error)) return;
  // The version names the pre-download folder.
  const std::string version = VersionTextOfReply(reply);
  if (!IsVersionFolderText(version)) return;
  LauncherContext& context = LauncherContext::Instance();
  context.versionTable(VersionTable::kRemotePreDownload) = std::move(remote);
  context.preDownload.SetWantedPreDownloadVersion(version);
  const std::string local = context.GetLocalGameVersion();
  // Only a result of 1 carries on; for any other the page is taken away.
  if (ComparePreDownloadVersion(version, local, context.GetRemoteGameVersion()) != 1) {
    PostPreDownloadPage(kPreDownloadPageNone);
    return;
  }
  // The patch table is not renewed here, which does no harm to the size: PreDownloadSizeOf ignores
  // patches under the same condition.
  if (context.directoryOptions.patchOption <= 0) {
    FinishPreDownloadCheck();
    return;
  }
  DownloadManager& manager = DownloadManager::Instance();
  manager.SetServerUrls(preDownloadAddresses_);
  // The patches lead from the local version's folder.
  Request(5, manager.dlcUrls, IsVersionFolderText(local) ? BuildPatchUrl("patch_list.txt") : std::string());
}

void EnterGameState::OnPreDownloadPatchListReply(const std::string& reply) {
  NBASE_CHECK_THREAD(1);
  step_ = 0;
  VersionMap patches;
  std::string error;
  // A list that cannot be used counts as none, so no older list's sizes
  // are taken for this version.
  if (!ParseVersionMap(reply, &patches, &error)) patches.clear();
  LauncherContext::Instance().versionTable(VersionTable::kPreDownloadPatch) = std::move(patches);
  FinishPreDownloadCheck();
}

// A negative result of CheckPreDownloadedVersion hides the page, 0 shows it as finished, and a
// positive one goes on to resume or offer the pre-download.
void EnterGameState::FinishPreDownloadCheck() {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  const int found = context.CheckPreDownloadedVersion();
  if (found < 0) {
    PostPreDownloadPage(kPreDownloadPageNone);
    return;
  }
  if (found == 0) {
    PostPreDownloadPage(kPreDownloadPageFinished);
    return;
  }
  // A pre-download marked for resuming starts without asking, so no offer page is posted and no
  // size is worked out here.
  if (context.preDownload.resumePreDownload) {
    context.StartPreDownload();
    return;
  }
  if (!context.LoadLocalGameVersionMap()) {
    PostPreDownloadPage(kPreDownloadPageNone);
    return;
  }
  // A reference, so the diff is written straight into the shared table. The list of obsolete files
  // is required by the call but not used here.
  VersionMap& update = context.versionTable(VersionTable::kUpdatePreDownload);
  std::vector<std::string> obsolete;
  DiffVersionMaps(context.versionTable(VersionTable::kLocalGame),
                  context.versionTable(VersionTable::kRemotePreDownload), &update, &obsolete);
  if (update.empty()) {
    PostPreDownloadPage(kPreDownloadPageFinished);
    return;
  }
  // Set before the post, because the message carries only the page number and not the size.
  context.preDownload.preDownloadSize =
      PreDownloadSizeOf(update, context.versionTable(VersionTable::kPreDownloadPatch), context.directoryOptions.patchOption);
  PostPreDownloadPage(kPreDownloadPageOffer);
}
