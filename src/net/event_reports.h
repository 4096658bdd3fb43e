// The event reports: what the player does and how downloads went, as JSON
// records for the tracking endpoint (POST) and query-string events for the
// install-attribution endpoint (GET). Fire-and-forget: a report that cannot
// be sent is lost, never retried, logged or shown.
//
//   // any thread, e.g. the start button on thread 0:
//   ReportLauncherDetail(context, "18", "", "", "");
//   ReportAttributionEvent(context, "click_launch_play_game", "", "", "");
//   ReportUiClick(context, "click_button", "play");
//   ReportLauncherStep(context, "", "", "", "", "play", /*sendNow=*/false);
//
//   // the prepare state, on thread 1, while the player's address is unknown:
//   LookUpPublicIp(context, manager);
//
// A wrapper (Report...) copies its arguments and the launcher context's
// values (settings, versions, address) at the call, and posts a task to
// thread 1 that adds the machine's values and the download manager's
// figures, builds the text (event_report_builders.h) and hands it to the
// download manager: at once (PostJson, or QueuePost with send-now for the
// attribution GET) or queued for the enter-game state, which sends one
// queued record per engine tick (SendQueuedPost). Either way the request
// itself is made by the manager's report sender (report_sender.h), in the
// order the texts were handed over, so a slow endpoint never holds up
// thread 1's engine tick.
//
// The tracking URL may carry an access token (the setting "TrackURL"):
// nothing here writes a URL or a report anywhere but to its endpoint.
//
// Thread rules: the wrappers may be called on any thread and only copy and
// post; a task for thread 1 is dropped when thread 1 does not run. The
// Send... functions, OnPublicIpResult, LookUpPublicIp and
// CompleteReportFacts: Runs on thread 1, the thread that drives the manager.
// The context and the manager must outlive thread 1. InstallReportHooks runs
// before the launcher's threads start.
#pragma once

#include <cstdint>
#include <string>

#include "net/download_types.h"
#include "net/event_report_builders.h"

class DownloadManager;
class LauncherContext;

// --- Wrappers: any thread. The forms without a manager use
// DownloadManager::Instance(). ---

// The UI-click record, queued.
void ReportUiClick(LauncherContext& context, std::string uitype, std::string action);
void ReportUiClick(LauncherContext& context, DownloadManager& manager, std::string uitype, std::string action);

// The launcher-detail record, sent at once.
void ReportLauncherDetail(LauncherContext& context, std::string actionId, std::string speed, std::string size,
                          std::string downloadTime);
void ReportLauncherDetail(LauncherContext& context, DownloadManager& manager, std::string actionId,
                          std::string speed, std::string size, std::string downloadTime);

// The attribution event, sent at once.
void ReportAttributionEvent(LauncherContext& context, std::string eventName, std::string value1,
                            std::string value2, std::string value3);
void ReportAttributionEvent(LauncherContext& context, DownloadManager& manager, std::string eventName,
                            std::string value1, std::string value2, std::string value3);

// The launcher-step record, at once when `sendNow`, else queued.
void ReportLauncherStep(LauncherContext& context, std::string printInfo, std::string speed, std::string size,
                        std::string actionType, std::string step, bool sendNow);
void ReportLauncherStep(LauncherContext& context, DownloadManager& manager, std::string printInfo,
                        std::string speed, std::string size, std::string actionType, std::string step,
                        bool sendNow);

// The settings record, queued. The limits are those in force (the speed
// setting when its limit is on, else 0).
void ReportSettings(LauncherContext& context, std::string autoStart, std::string closeSetting, int32_t gameLimit,
                    int32_t preDownloadLimit);
void ReportSettings(LauncherContext& context, DownloadManager& manager, std::string autoStart,
                    std::string closeSetting, int32_t gameLimit, int32_t preDownloadLimit);

// --- Building and sending. Runs on thread 1, except where a function says
// otherwise. ---

// The context's part of the facts. Any thread: it reads only what the
// context guards or what is fixed after start.
ReportFacts TakeContextFacts(const LauncherContext& context);
// Adds the machine's values (read once per process), the game folder's
// free space, whether the game runs, the manager's speed figures and the
// current UTC moment.
void CompleteReportFacts(const DownloadManager& manager, ReportFacts* facts);

// Each builds its text from complete facts and hands it to the manager:
// the JSON records to manager.trackingUrl, the attribution text to
// manager.GetAttributionUrl().
void SendUiClickReport(DownloadManager& manager, const ReportFacts& facts, const std::string& uitype,
                       const std::string& action);
void SendLauncherDetailReport(DownloadManager& manager, const ReportFacts& facts, const std::string& actionId,
                              const std::string& speed, const std::string& size, const std::string& downloadTime);
void SendAttributionEvent(DownloadManager& manager, const ReportFacts& facts, const std::string& eventName,
                          const std::string& value1, const std::string& value2, const std::string& value3);
void SendLauncherStepReport(DownloadManager& manager, const ReportFacts& facts, const std::string& printInfo,
                            const std::string& speed, const std::string& size, const std::string& actionType,
                            const std::string& step, bool sendNow);
void SendSettingsReport(DownloadManager& manager, const ReportFacts& facts, const std::string& autoStart,
                        const std::string& closeSetting, int32_t gameLimit, int32_t preDownloadLimit);

// --- The player's address. ---

// The public-IP lookup's answer. The reply, with its white space removed,
// becomes the context's address only when it is an IP literal; otherwise
// (also for a code below 0 or an empty reply) the address is GetLocalIp().
// Then the detail "13" and the event "click_launch_start_open" go out, in
// every case. Runs on thread 1.
void OnPublicIpResult(LauncherContext& context, DownloadManager& manager, int32_t userValue, int32_t code,
                      const std::string& url, const char* data, int32_t size, const std::string& message);
// OnPublicIpResult bound to the context and the manager, for GetToMemory.
MemoryDownloadCallback PublicIpCallback(LauncherContext& context, DownloadManager& manager);
MemoryDownloadCallback PublicIpCallback(LauncherContext& context);
// Looks the player's public address up without holding thread 1: the
// manager's report sender asks its public-IP endpoint, and
// OnPublicIpResult takes the answer later on thread 1. Without an endpoint
// nothing is asked: OnPublicIpResult runs at once as for a failed lookup
// (the local address, then the "13" pair). Runs on thread 1.
void LookUpPublicIp(LauncherContext& context, DownloadManager& manager);

// The first IPv4 address of the local host name in dotted form; "" when the
// name or its addresses cannot be had. Any thread.
std::string GetLocalIp();

// --- Start-up. ---

// Points the core's report hooks (the step report of the game start, the
// settings report) and the manager's report hooks (pause, continue, speed
// and summary reports) at the wrappers above, over the context and the
// manager. The speed-limit hook is left as it is. Before the launcher's
// threads start.
void InstallReportHooks(LauncherContext& context, DownloadManager& manager);
// Over LauncherContext::Instance() and DownloadManager::Instance().
void InstallReportHooks();
