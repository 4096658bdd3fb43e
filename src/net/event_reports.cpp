/*
 * Sends the launcher's event reports and finds the player's address for them. A Report call copies
 * the context's facts on the calling thread and posts a task to thread 1; there the machine facts,
 * the manager's figures and the time are added, a pure builder makes the text, and a Send function
 * hands it to the download manager, through its queue or at once. The result of the address
 * lookup, good or bad, stores an address in the context and then fires the two start reports.
 * Tasks, callbacks and hooks hold the manager, and the latter two also the context, by reference,
 * so both must outlive them.
 */
#include "net/event_reports.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <optional>
#include <utility>

#include "core/device_id.h"
#include "core/engine_hooks.h"
#include "core/game_process.h"
#include "core/language_table.h"
#include "core/launcher_context.h"
#include "core/report_hooks.h"
#include "core/system_info.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

constexpr wchar_t kCryptographyKey[] = L"SOFTWARE\\Microsoft\\Cryptography\\";
constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";

// What the machine says about itself; the same for the whole run.
struct MachineFacts {
  std::string deviceId;
  std::string machineGuid;
  std::string cpuName;
  std::string windowsVersion;
  std::string productName;
  std::optional<std::string> country;
  std::string launcherFolder;
};

MachineFacts ReadMachineFacts() {
  MachineFacts facts;
  facts.deviceId = GetDeviceId();
  facts.machineGuid = ReadRegistryString(kCryptographyKey, "MachineGuid");
  facts.cpuName = GetCpuName();
  facts.windowsVersion = GetWindowsVersion();
  facts.productName = ReadRegistryString(kCurrentVersionKey, "ProductName");
  // A locale without a two-letter territory, such as "C", gives no country, and the detail record
  // then has no "country" member.
  facts.country = CountryFromLocaleName(UserLocaleName());
  facts.launcherFolder = GetModuleDirectory();
  return facts;
}

// Reads the machine on the first call only, which CompleteReportFacts makes on thread 1, so the
// registry and system queries are not repeated for each report. A value that changes later is seen
// only after a restart.
const MachineFacts& Machine() {
  static const MachineFacts facts = ReadMachineFacts();
  return facts;
}

// Builds and sends on thread 1 with the facts copied now.
void OnEngineThread(LauncherContext& context, DownloadManager& manager,
                    std::function<void(DownloadManager&, const ReportFacts&)> send) {
  // The capture runs TakeContextFacts now, on the caller's thread, so a setting changed before the
  // task runs does not alter this report. The context itself is not captured. The lambda is
  // mutable because CompleteReportFacts writes into the captured facts.
  nbase::ThreadRegistry::PostTask(
      kMiscThreadId, [&manager, facts = TakeContextFacts(context), send = std::move(send)]() mutable {
        // Must come before send: the Send functions build their text from the facts at once, and
        // until here the machine fields, figures and date are empty or zero.
        CompleteReportFacts(manager, &facts);
        send(manager, facts);
      });
}

}  // namespace

// --- Wrappers ---

void ReportUiClick(LauncherContext& context, std::string uitype, std::string action) {
  ReportUiClick(context, DownloadManager::Instance(), std::move(uitype), std::move(action));
}

// The arguments are taken by value and moved into the task, because the caller's strings may be
// gone by the time it runs. The other wrappers with a manager parameter follow the same pattern.
void ReportUiClick(LauncherContext& context, DownloadManager& manager, std::string uitype, std::string action) {
  OnEngineThread(context, manager, [uitype = std::move(uitype), action = std::move(action)](
                                       DownloadManager& m, const ReportFacts& facts) {
    SendUiClickReport(m, facts, uitype, action);
  });
}

void ReportLauncherDetail(LauncherContext& context, std::string actionId, std::string speed, std::string size,
                          std::string downloadTime) {
  ReportLauncherDetail(context, DownloadManager::Instance(), std::move(actionId), std::move(speed),
                       std::move(size), std::move(downloadTime));
}

void ReportLauncherDetail(LauncherContext& context, DownloadManager& manager, std::string actionId,
                          std::string speed, std::string size, std::string downloadTime) {
  OnEngineThread(context, manager,
                 [actionId = std::move(actionId), speed = std::move(speed), size = std::move(size),
                  downloadTime = std::move(downloadTime)](DownloadManager& m, const ReportFacts& facts) {
                   SendLauncherDetailReport(m, facts, actionId, speed, size, downloadTime);
                 });
}

void ReportAttributionEvent(LauncherContext& context, std::string eventName, std::string value1,
                            std::string value2, std::string value3) {
  ReportAttributionEvent(context, DownloadManager::Instance(), std::move(eventName), std::move(value1),
                         std::move(value2), std::move(value3));
}

void ReportAttributionEvent(LauncherContext& context, DownloadManager& manager, std::string eventName,
                            std::string value1, std::string value2, std::string value3) {
  OnEngineThread(context, manager,
                 [eventName = std::move(eventName), value1 = std::move(value1), value2 = std::move(value2),
                  value3 = std::move(value3)](DownloadManager& m, const ReportFacts& facts) {
                   SendAttributionEvent(m, facts, eventName, value1, value2, value3);
                 });
}

void ReportLauncherStep(LauncherContext& context, std::string printInfo, std::string speed, std::string size,
                        std::string actionType, std::string step, bool sendNow) {
  ReportLauncherStep(context, DownloadManager::Instance(), std::move(printInfo), std::move(speed),
                     std::move(size), std::move(actionType), std::move(step), sendNow);
}

// sendNow does not shorten the way to thread 1: the report is still built in a posted task, and
// the flag only chooses there between an immediate post and the queue.
void ReportLauncherStep(LauncherContext& context, DownloadManager& manager, std::string printInfo,
                        std::string speed, std::string size, std::string actionType, std::string step,
                        bool sendNow) {
  OnEngineThread(context, manager,
                 [printInfo = std::move(printInfo), speed = std::move(speed), size = std::move(size),
                  actionType = std::move(actionType), step = std::move(step),
                  sendNow](DownloadManager& m, const ReportFacts& facts) {
                   SendLauncherStepReport(m, facts, printInfo, speed, size, actionType, step, sendNow);
                 });
}

void ReportSettings(LauncherContext& context, std::string autoStart, std::string closeSetting, int32_t gameLimit,
                    int32_t preDownloadLimit) {
  ReportSettings(context, DownloadManager::Instance(), std::move(autoStart), std::move(closeSetting), gameLimit,
                 preDownloadLimit);
}

void ReportSettings(LauncherContext& context, DownloadManager& manager, std::string autoStart,
                    std::string closeSetting, int32_t gameLimit, int32_t preDownloadLimit) {
  OnEngineThread(context, manager,
                 [autoStart = std::move(autoStart), closeSetting = std::move(closeSetting), gameLimit,
                  preDownloadLimit](DownloadManager& m, const ReportFacts& facts) {
                   SendSettingsReport(m, facts, autoStart, closeSetting, gameLimit, preDownloadLimit);
                 });
}

// --- Building and sending ---

ReportFacts TakeContextFacts(const LauncherContext& context) {
  ReportFacts facts;
  // Fixed once Init has run.
  facts.installPackageType = context.installPackageType;
  facts.gid = context.gid;
  // One copy of the settings serves language, folder and speed, so the three belong to the same
  // moment.
  const LauncherSettings settings = context.GetSettings();
  facts.language = settings.languageCode;
  facts.gamePath = os::WideToUtf8(settings.gamePath);
  facts.downloadSpeed = settings.downloadSpeed;
  facts.ip = context.GetIp();
  facts.localGameVersion = context.GetLocalGameVersion();
  facts.remoteGameVersion = context.GetRemoteGameVersion();
  facts.remoteMapVersion = context.GetRemoteMapVersion();
  facts.wantedPreDownloadVersion = context.preDownload.GetWantedPreDownloadVersion();
  const EngineHooks& hooks = GetEngineHooks();
  if (hooks.currentLanguage) facts.systemLanguage = os::WideToUtf8(hooks.currentLanguage());
  return facts;
}

// Needs facts already filled by TakeContextFacts, since the free space is asked for the drive of
// their gamePath. The machine's part comes from the cache, while the running game, the disk, the
// speeds and the clock are read anew for each report.
void CompleteReportFacts(const DownloadManager& manager, ReportFacts* facts) {
  NBASE_CHECK_THREAD(1);
  const MachineFacts& machine = Machine();
  facts->deviceId = machine.deviceId;
  facts->machineGuid = machine.machineGuid;
  facts->cpuName = machine.cpuName;
  facts->windowsVersion = machine.windowsVersion;
  facts->productName = machine.productName;
  facts->country = machine.country;
  facts->launcherFolder = machine.launcherFolder;
  facts->gameRunning = IsGameRunning();
  uint64_t total = 0;
  uint64_t available = 0;
  // A failed query counts as 0 bytes, so the report cannot tell it from a full drive.
  facts->gameDriveFreeBytes =
      GetFreeDiskSpaceW(os::Utf8ToWide(facts->gamePath), &total, &available) ? available : 0;
  facts->lowestSpeed = manager.lowestSpeedValue();
  facts->highestSpeed = manager.highestSpeedValue();
  facts->lowestSpeedPath = manager.lowestSpeedLocation();
  // One reading of the clock feeds all three fields, so the attribution event's created_at and the
  // records' date and time name the same second.
  const std::time_t now = std::time(nullptr);
  facts->createdAt = static_cast<int64_t>(now);
  if (!FormatDateTimeAt(now, &facts->date, &facts->time)) FormatDateTime(&facts->date, &facts->time);
}

void SendUiClickReport(DownloadManager& manager, const ReportFacts& facts, const std::string& uitype,
                       const std::string& action) {
  NBASE_CHECK_THREAD(1);
  const std::string text = BuildUiClickReport(facts, uitype, action);
  // An empty text means there is no record, and nothing is sent. The last argument is false for
  // the JSON records and true for the attribution query.
  if (!text.empty()) manager.QueuePost(text, manager.trackingUrl, false);
}

void SendLauncherDetailReport(DownloadManager& manager, const ReportFacts& facts, const std::string& actionId,
                              const std::string& speed, const std::string& size, const std::string& downloadTime) {
  NBASE_CHECK_THREAD(1);
  const std::string text = BuildLauncherDetailReport(facts, actionId, speed, size, downloadTime);
  if (!text.empty()) manager.PostJson(text, manager.trackingUrl);
}

void SendAttributionEvent(DownloadManager& manager, const ReportFacts& facts, const std::string& eventName,
                          const std::string& value1, const std::string& value2, const std::string& value3) {
  NBASE_CHECK_THREAD(1);
  // There is no check for an empty text here: the query begins with the fixed
  // activity_kind=pc_starter, so it has content even when the facts are empty.
  manager.QueuePost(BuildAttributionEvent(facts, eventName, value1, value2, value3), manager.GetAttributionUrl(),
                    true);
}

void SendLauncherStepReport(DownloadManager& manager, const ReportFacts& facts, const std::string& printInfo,
                            const std::string& speed, const std::string& size, const std::string& actionType,
                            const std::string& step, bool sendNow) {
  NBASE_CHECK_THREAD(1);
  const std::string text = BuildLauncherStepReport(facts, printInfo, speed, size, actionType, step);
  if (text.empty()) return;
  if (sendNow) {
    manager.PostJson(text, manager.trackingUrl);
  } else {
    manager.QueuePost(text, manager.trackingUrl, false);
  }
}

void SendSettingsReport(DownloadManager& manager, const ReportFacts& facts, const std::string& autoStart,
                        const std::string& closeSetting, int32_t gameLimit, int32_t preDownloadLimit) {
  NBASE_CHECK_THREAD(1);
  const std::string text = BuildSettingsReport(facts, autoStart, closeSetting, gameLimit, preDownloadLimit);
  if (!text.empty()) manager.QueuePost(text, manager.trackingUrl, false);
}

// --- The player's address ---

void OnPublicIpResult(LauncherContext& context, DownloadManager& manager, int32_t /*userValue*/, int32_t code,
                      const std::string& /*url*/, const char* data, int32_t size, const std::string& /*message*/) {
  NBASE_CHECK_THREAD(1);
  std::optional<std::string> address;
  // With a negative code data is not looked at and may be null. A code of 0 or more still needs a
  // reply that is an address, so an HTML page ends in the fallback too.
  if (code >= 0) address = PublicIpFromReply(data, size);
  // Has to precede both reports, because each copies the address from the context at its call. The
  // fallback is the host's own IPv4 address, or an empty text when that cannot be found either.
  context.SetIp(address ? *address : GetLocalIp());
  // Sent after a failed lookup as well. The zeros do not reach the reports: "13" is not one of the
  // ids with speed, size and time, and the event below is not one of those with values.
  ReportLauncherDetail(context, manager, "13", "0", "0", "0");
  ReportAttributionEvent(context, manager, "click_launch_start_open", "0", "0", "0");
}

MemoryDownloadCallback PublicIpCallback(LauncherContext& context, DownloadManager& manager) {
  return [&context, &manager](int32_t userValue, int32_t code, std::string url, const char* data, int32_t size,
                              std::string message) {
    OnPublicIpResult(context, manager, userValue, code, url, data, size, message);
  };
}

MemoryDownloadCallback PublicIpCallback(LauncherContext& context) {
  return PublicIpCallback(context, DownloadManager::Instance());
}

void LookUpPublicIp(LauncherContext& context, DownloadManager& manager) {
  NBASE_CHECK_THREAD(1);
  // True leaves the rest to the callback. Otherwise the result handler is called by hand with the
  // code -1, so that the fallback address is set and the start reports go out without an endpoint
  // too.
  if (manager.LookUpPublicIp(PublicIpCallback(context, manager), 0)) return;
  OnPublicIpResult(context, manager, 0, -1, manager.publicIpUrl, nullptr, 0, "no public-IP endpoint");
}

// Resolves the host's own name to an IPv4 address and takes the first answer; a failed step gives
// an empty text. Depending on how the host resolves its name, this can be a loopback address.
// getaddrinfo may block on a name server, and OnPublicIpResult calls this on thread 1.
std::string GetLocalIp() {
  char name[128] = {};
  // gethostname need not end a truncated name with a NUL; the zeroed buffer and the limit of 127
  // bytes keep the last byte as terminator.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::string();
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::string();
  std::string address;
  if (found->ai_addr != nullptr && found->ai_family == AF_INET) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) address = text;
  }
  // Freed only after the address has been copied into the string; the early returns above have no
  // list to free.
  freeaddrinfo(found);
  return address;
}

// --- Start-up ---

void InstallReportHooks(LauncherContext& context, DownloadManager& manager) {
  ReportHooks& hooks = GetReportHooks();
  // The hooks call the overloads with a manager parameter, so reports go to the manager given here
  // and not to the shared instance.
  hooks.reportLauncherStep = [&context, &manager](std::string printInfo, std::string speed, std::string size,
                                                  std::string actionType, std::string step, bool sendNow) {
    ReportLauncherStep(context, manager, std::move(printInfo), std::move(speed), std::move(size),
                       std::move(actionType), std::move(step), sendNow);
  };
  hooks.reportSettings = [&context, &manager](std::string autoStart, std::string closeSetting, int32_t gameLimit,
                                              int32_t preDownloadLimit) {
    ReportSettings(context, manager, std::move(autoStart), std::move(closeSetting), gameLimit, preDownloadLimit);
  };
  // A copy of the same closure: a step reported by the manager takes the same way as one reported
  // through the hooks.
  manager.reports.launcherStep = hooks.reportLauncherStep;
  manager.reports.launcherDetail = [&context, &manager](std::string actionId, std::string speed, std::string size,
                                                        std::string downloadTime) {
    ReportLauncherDetail(context, manager, std::move(actionId), std::move(speed), std::move(size),
                         std::move(downloadTime));
  };
  manager.reports.attributionEvent = [&context, &manager](std::string eventName, std::string value1,
                                                          std::string value2, std::string value3) {
    ReportAttributionEvent(context, manager, std::move(eventName), std::move(value1), std::move(value2),
                           std::move(value3));
  };
}

void InstallReportHooks() { InstallReportHooks(LauncherContext::Instance(), DownloadManager::Instance()); }
