/*
 * Holds the switches, counters and server lists of the downloads and passes each call on to the
 * part that does the work. The parts see the shared fields through pointers, so a value set here,
 * such as a cleared `enabled`, reaches them without a further call. Init comes first and sets the
 * endpoints and flags; files queued by DownloadFile then advance as Pump is called, and Shutdown
 * takes the parts down in a fixed order. Most entry points check that they run on thread 1;
 * UpdateSpeedLimit moves itself there, while Disable and WriteTrace have no such check.
 */
#include "net/download_manager.h"

#include <chrono>
#include <utility>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/curl_global_guard.h"
#include "net/net_endpoints.h"
#include "net/resume_file.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "util/paths.h"

namespace {

// The cast keeps the low 32 bits, so the count returns to 0 after 4294967295 ms, about 49.7 days.
// Elapsed time must be taken by unsigned subtraction: from 4294967290 to 10 gives 16.
uint32_t MonotonicTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

DownloadManager& DownloadManager::Instance() {
  static DownloadManager manager;
  return manager;
}

// The initialisers depend on the declaration order in the class: Shared() runs before the parts
// exist and may use only the fields declared ahead of them. Moving a part above `tickClock_` would
// hand it the address of a function not yet constructed.
DownloadManager::DownloadManager(LauncherContext* context, TraceLog* trace)
    : context_(context != nullptr ? context : &LauncherContext::Instance()),
      traceLog_(trace != nullptr ? trace : &DownloadTraceLog()),
      tickClock_(MonotonicTickCount),
      transfers_(Shared()),
      meter_(Shared(), &reports),
      requests_(&enabled, &attemptsPerServer),
      reportQueue_(&enabled, &attributionUrl) {
  // Makes sure libcurl's global set-up is part of every program that has a
  // manager; it ran before main.
  CurlGlobalGuard::Ready();
}

// The flag goes down before the members are destroyed, so work still under way in a part sees it
// while the part is being taken down.
DownloadManager::~DownloadManager() { enabled = false; }

// Gives out addresses of this object's fields, not their values, which is one reason the manager
// must be neither copied nor moved.
DownloadRun DownloadManager::Shared() {
  DownloadRun run;
  run.context = context_;
  run.clock = &tickClock_;
  run.enabled = &enabled;
  run.paused = &paused;
  run.attemptsPerServer = &attemptsPerServer;
  run.totalBytes = &totalBytes;
  run.downloadedBytes = &downloadedBytes;
  run.startTick = &startTick;
  run.trace = traceLog_;
  return run;
}

// An empty function is ignored and the present clock stays, since calling an empty std::function
// throws.
void DownloadManager::SetClockForTesting(std::function<uint32_t()> clock) {
  if (clock) tickClock_ = std::move(clock);
}

// --- Life cycle ---

void DownloadManager::Init() {
  NBASE_CHECK_THREAD(1);
  attributionUrl = DefaultAttributionUrl();
  trackingUrl = DefaultTrackingUrl();
  publicIpUrl = DefaultPublicIpUrl();
  const ServerSettings& server = context_->serverSettings;
  // A list from the settings replaces the built-in one as a whole; the two are never merged.
  gateUrls = server.GateURLs.empty() ? DefaultGateUrls() : server.GateURLs;
  totalBytes = 0;
  downloadedBytes = 0;
  enabled = true;
  paused = false;
  attemptsPerServer = 3;
  if (!server.TrackURL.empty()) trackingUrl = server.TrackURL;
  transfers_.Start(stallLimits);
  traceLog_->Reset(NormalizeDirPath(GetSaveDir(), true) + "dltrace.log");
}

void DownloadManager::SetServerUrls(const std::vector<std::string>& urls) {
  NBASE_CHECK_THREAD(1);
  const std::vector<std::string>& configured = context_->serverSettings.DlcURLs;
  dlcUrls = configured.empty() ? urls : configured;
}

void DownloadManager::Pump() {
  NBASE_CHECK_THREAD(1);
  transfers_.Pump();
}

void DownloadManager::CancelAll(DownloadMode mode) {
  NBASE_CHECK_THREAD(1);
  // The tasks end before the counters are zeroed, so nothing they still count is carried into the
  // next run.
  transfers_.CancelAll(mode);
  paused = false;
  totalBytes = 0;
  downloadedBytes = 0;
  meter_.Clear();
}

void DownloadManager::CancelTasksOf(int32_t userValue) {
  NBASE_CHECK_THREAD(1);
  transfers_.CancelTasksOf(userValue);
}

void DownloadManager::Shutdown() {
  NBASE_CHECK_THREAD(1);
  // Cleared first, so that nothing new starts while the steps below run. The handles are freed
  // last, after CancelAll has ended the transfers that use them.
  enabled = false;
  CancelAll(kDownloadModeGame);
  reportQueue_.Clear();
  reportQueue_.Stop();
  requests_.ReleaseAll();
  transfers_.FreeHandles();
}

void DownloadManager::Disable() { enabled = false; }

// --- File downloads ---

void DownloadManager::DownloadFile(const std::vector<std::string>& servers, const std::string& name,
                                   const std::string& path, const std::string& md5, int64_t size,
                                   DownloadDoneCallback done, DownloadProgressCallback progress, int32_t userValue,
                                   int32_t attempt, int32_t serverIndex) {
  NBASE_CHECK_THREAD(1);
  // The list is copied once into a shared, constant vector, so a later SetServerUrls that replaces
  // `dlcUrls` cannot change the servers of a file already queued.
  transfers_.QueueFile(std::make_shared<const std::vector<std::string>>(servers), name, path, md5, size, std::move(done),
                      std::move(progress), userValue, attempt, serverIndex);
}

bool DownloadManager::ReadResumeFile(const std::string& path, const std::string& md5, int64_t fileSize,
                                     std::vector<DownloadRange>* open) {
  NBASE_CHECK_THREAD(1);
  // The leading `::` picks the free function; without it the name would find this member and call
  // itself without end.
  return ::ReadResumeFile(path, md5, fileSize, open);
}

void DownloadManager::WriteResumeFile(const std::string& path, const std::string& md5,
                                      const std::vector<DownloadRange>& ranges) {
  NBASE_CHECK_THREAD(1);
  ::WriteResumeFile(path, md5, ranges);
}

bool DownloadManager::CfgMd5Matches(const std::string& path, const std::string& md5) {
  NBASE_CHECK_THREAD(1);
  return ::CfgMd5Matches(path, md5);
}

void DownloadManager::WriteTrace(const std::string& text) { traceLog_->Append(text); }

// --- Blocking requests and queued posts ---

bool DownloadManager::CheckUrl(const std::vector<std::string>& servers, const std::string& name,
                               const std::string& body, UrlCheckCallback callback, int32_t userValue) {
  NBASE_CHECK_THREAD(1);
  // The callback has run, if at all, by the time this returns, so it may refer to the caller's
  // local variables. The same holds for DownloadMemory and GetToMemory, but not for
  // LookUpPublicIp.
  return requests_.CheckUrl(servers, name, body, std::move(callback), userValue);
}

bool DownloadManager::DownloadMemory(const std::vector<std::string>& servers, const std::string& name,
                                     const std::string& body, MemoryDownloadCallback callback, int32_t userValue) {
  NBASE_CHECK_THREAD(1);
  return requests_.DownloadMemory(servers, name, body, std::move(callback), userValue);
}

bool DownloadManager::GetToMemory(const std::string& url, const std::string& body, MemoryDownloadCallback callback,
                                  int32_t userValue) {
  NBASE_CHECK_THREAD(1);
  return requests_.GetToMemory(url, body, std::move(callback), userValue);
}

bool DownloadManager::LookUpPublicIp(MemoryDownloadCallback callback, int32_t userValue) {
  NBASE_CHECK_THREAD(1);
  if (publicIpUrl.empty()) return false;
  // A copy, because the answer comes after this call has returned and must still name the URL that
  // was asked, even if `publicIpUrl` has changed.
  const std::string url = publicIpUrl;
  // The answer task runs on thread 1 while the queue, and with it this
  // manager, is alive.
  return reportQueue_.Fetch(requests_.DirectFetchOptions(url, "", &enabled),
                           [this, url, callback = std::move(callback), userValue](const BlockingRequest::Result& r) {
                             // Checked again on arrival: the flag may have been cleared between
                             // the request and its answer, and the callback is then dropped.
                             if (enabled) BlockingRequests::AnswerDirectFetch(r, url, callback, userValue);
                           });
}

void DownloadManager::PostJson(const std::string& body, const std::string& url) {
  NBASE_CHECK_THREAD(1);
  reportQueue_.PostJson(body, url);
}

void DownloadManager::QueuePost(const std::string& body, const std::string& url, bool sendNow) {
  NBASE_CHECK_THREAD(1);
  reportQueue_.QueuePost(body, url, sendNow);
}

void DownloadManager::SendQueuedPost() {
  NBASE_CHECK_THREAD(1);
  reportQueue_.SendQueuedPost();
}

// --- Speed limits, pause and speed statistics ---

void DownloadManager::UpdateSpeedLimit(DownloadMode mode) {
  if (nbase::ThreadRegistry::CurrentThreadId() != 1) {
    // The handles and the samples belong to thread 1.
    nbase::ThreadRegistry::PostTask(1, [this, mode] { UpdateSpeedLimit(mode); });
    return;
  }
  // Compared on thread 1, after any hand-over, so a mode changed in the meantime counts. A limit
  // for the other mode leaves the running transfers alone.
  if (mode != transfers_.mode()) return;
  transfers_.ApplySpeedCap();
  // Samples taken under the old cap would distort the speed worked out under the new one.
  meter_.DropSamples();
}

void DownloadManager::TogglePause() {
  NBASE_CHECK_THREAD(1);
  if (paused) {
    Continue();
    return;
  }
  paused = true;
  transfers_.PauseAll();
  context_->PostMainWindowMessage(kMsgDownloadPaused, 0, 1);
  // The figures are reported now because Continue clears them.
  meter_.ReportSpeed("pause");
  meter_.ReportSummary("15", "click_launch_pause_game", true);
}

// Does not ask whether a pause is on: a call without one still resets the statistics and sends
// both reports.
void DownloadManager::Continue() {
  NBASE_CHECK_THREAD(1);
  paused = false;
  transfers_.ContinueAll();
  // Moves `startTick` to now, so the time spent paused lies before the measured span.
  meter_.ResetStats();
  reports.launcherDetail("16", "", "", "");
  reports.attributionEvent("click_launch_continue_download_game", "", "", "");
  context_->PostMainWindowMessage(kMsgDownloadPaused, 0, 0);
}

void DownloadManager::AddSpeedSample(double speed) {
  NBASE_CHECK_THREAD(1);
  meter_.AddSample(speed, transfers_.tick(), transfers_.RunningCount(), transfers_.lastProgressPath());
}

void DownloadManager::ReportSpeed(const std::string& tag) {
  NBASE_CHECK_THREAD(1);
  meter_.ReportSpeed(tag);
}

void DownloadManager::ReportSummary(const std::string& actionId, const std::string& eventName, bool onlyWithSpeed) {
  NBASE_CHECK_THREAD(1);
  meter_.ReportSummary(actionId, eventName, onlyWithSpeed);
}

void DownloadManager::ResetStats() {
  NBASE_CHECK_THREAD(1);
  meter_.ResetStats();
}
