#include "net/blocking_requests.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/version_map.h"
#include "net/url_util.h"

namespace {

using Options = BlockingRequest::Options;
using ReplyMode = BlockingRequest::ReplyMode;
using Result = BlockingRequest::Result;

constexpr char kUserAgent[] = "libcurl-agent/1.0";

// The options the probe and the two fetches share: a GET, or a POST of the
// body when there is one; TCP keep-alive; redirects followed.
Options FetchOptions(const std::string& url, const std::string& body, long connectSeconds, long totalSeconds,
                     ReplyMode reply, const std::atomic<bool>* enabled) {
  Options options;
  options.url = url;
  options.post = !body.empty();
  options.body = body;
  options.userAgent = kUserAgent;
  options.connectTimeoutSeconds = connectSeconds;
  options.timeoutSeconds = totalSeconds;
  options.tcpKeepAlive = true;
  options.keepIdleSeconds = 120;
  options.keepIntervalSeconds = 20;
  options.followRedirects = true;
  options.reply = reply;
  options.enabled = enabled;
  return options;
}

// A fetch that did not end in a 200: libcurl's text when libcurl failed
// (or the cause when the request could not be made), else the status.
std::string FetchFailureText(const Result& result) {
  return result.code != CURLE_OK ? result.message : std::to_string(result.status);
}

// The message of a fetch answered 200: the parser's complaint about the
// reply, "" when it is JSON or empty.
std::string JsonComplaint(const std::string& reply) {
  if (reply.empty()) return std::string();
  std::string error;
  if (IsValidJson(reply.data(), reply.size(), &error)) return std::string();
  return error;
}

// The attempt and server rule of the fail-over requests: true while a
// server is left.
bool NextRequestAttempt(int32_t* attempt, size_t* server, int32_t attemptsPerServer, size_t servers) {
  *attempt += 1;
  if (*attempt >= attemptsPerServer) {
    *attempt = 0;
    *server += 1;
  }
  return *server < servers;
}

}  // namespace

// One blocking request, its easy handle entered in the manager's list of
// active requests from construction to destruction. The entry's release
// action and this scope share the request, so whichever ends last frees the
// handle and neither can leave the other with a dangling one.
class ActiveRequestScope {
 public:
  explicit ActiveRequestScope(BlockingRequests& owner) : owner_(owner), request_(std::make_shared<BlockingRequest>()) {
    handle_ = request_->handle();
    if (handle_ == nullptr) return;
    std::shared_ptr<BlockingRequest> shared = request_;
    owner_.active_.push_back(BlockingRequests::ActiveRequest{handle_, [shared]() mutable { shared.reset(); }});
  }
  ~ActiveRequestScope() {
    if (handle_ != nullptr) owner_.ReleaseRequest(handle_);
  }
  ActiveRequestScope(const ActiveRequestScope&) = delete;
  ActiveRequestScope& operator=(const ActiveRequestScope&) = delete;

  Result Perform(const Options& options) { return request_->Perform(options); }

 private:
  BlockingRequests& owner_;
  std::shared_ptr<BlockingRequest> request_;
  CURL* handle_ = nullptr;
};

void BlockingRequests::ReleaseRequest(CURL* handle) {
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if (it->handle != handle) continue;
    std::function<void()> release = std::move(it->release);
    active_.erase(it);
    if (release) release();
    return;
  }
}

bool BlockingRequests::CheckUrl(const std::vector<std::string>& serverList, const std::string& name,
                                const std::string& body, UrlCheckCallback callback, int32_t userValue) {
  // A copy: a callback may change the caller's list.
  const std::vector<std::string> servers = serverList;
  if (servers.empty()) return false;
  int32_t code = 0;
  bool found = false;
  std::string message;
  std::string url = name;
  int32_t attempt = 0;
  size_t server = 0;
  while (server < servers.size() && enabled_->load()) {
    message.clear();
    try {
      url = JoinUrl(servers[server], name);
      Options options = FetchOptions(url, body, 10, 60, ReplyMode::kProbe, enabled_);
      // One byte is all a probe asks for; should the server send the whole
      // file anyway, reading stops at its first bytes.
      options.range = "0-0";
      ActiveRequestScope request(*this);
      const Result result = request.Perform(options);
      if (result.code == CURLE_OK && (result.status == 200 || result.status == 206)) {
        code = 0;
        found = true;
        break;
      }
      if ((result.code == CURLE_OK && result.status == 404) || result.code == CURLE_REMOTE_FILE_NOT_FOUND) {
        code = 0;
        found = false;
        break;
      }
      code = -2;
      message = result.code == CURLE_OK ? curl_easy_strerror(CURLE_OK) : result.message;
    } catch (const std::exception& e) {
      code = -2;
      message = e.what();
    }
    if (!NextRequestAttempt(&attempt, &server, *attemptsPerServer_, servers.size())) break;
  }
  if (enabled_->load() && callback) callback(userValue, code, url, found, message);
  return true;
}

bool BlockingRequests::DownloadMemory(const std::vector<std::string>& serverList, const std::string& name,
                                      const std::string& body, MemoryDownloadCallback callback, int32_t userValue) {
  const std::vector<std::string> servers = serverList;
  if (servers.empty()) {
    if (callback) callback(userValue, -1, name, nullptr, 0, "DownloadMemory URL is empty");
    return false;
  }
  int32_t code = 0;
  std::string message;
  std::string url = name;
  std::string reply;
  int32_t attempt = 0;
  size_t server = 0;
  while (server < servers.size() && enabled_->load()) {
    message.clear();
    reply.clear();
    try {
      url = JoinUrl(servers[server], name);
      ActiveRequestScope request(*this);
      Result result = request.Perform(FetchOptions(url, body, 10, 60, ReplyMode::kKeep, enabled_));
      reply = std::move(result.body);
      if (result.code == CURLE_OK && result.status == 200) {
        code = 0;
        // A reply that is not JSON is handed over as it is: the caller
        // decides.
        message = JsonComplaint(reply);
        break;
      }
      code = -2;
      message = FetchFailureText(result);
    } catch (const std::exception& e) {
      code = -2;
      message = e.what();
    }
    if (!NextRequestAttempt(&attempt, &server, *attemptsPerServer_, servers.size())) break;
  }
  if (enabled_->load() && callback) {
    // The reply is capped far below 2 GiB, so its size fits.
    callback(userValue, code, url, reply.c_str(), static_cast<int32_t>(reply.size()), message);
  }
  return true;
}

bool BlockingRequests::GetToMemory(const std::string& url, const std::string& body, MemoryDownloadCallback callback,
                                   int32_t userValue) {
  Result result;
  try {
    ActiveRequestScope request(*this);
    result = request.Perform(DirectFetchOptions(url, body, enabled_));
  } catch (const std::exception& e) {
    result = Result();
    result.code = CURLE_FAILED_INIT;
    result.message = e.what();
  }
  if (enabled_->load()) AnswerDirectFetch(result, url, callback, userValue);
  return true;
}

BlockingRequest::Options BlockingRequests::DirectFetchOptions(const std::string& url, const std::string& body,
                                                              const std::atomic<bool>* enabled) const {
  return FetchOptions(url, body, 5, directFetchSeconds_, ReplyMode::kKeep, enabled);
}

void BlockingRequests::AnswerDirectFetch(const BlockingRequest::Result& result, const std::string& url,
                                         const MemoryDownloadCallback& callback, int32_t userValue) {
  if (!callback) return;
  const bool done = result.code == CURLE_OK && result.status == 200;
  const std::string message = done ? std::string() : FetchFailureText(result);
  callback(userValue, done ? 0 : -2, url, result.body.c_str(), static_cast<int32_t>(result.body.size()), message);
}

BlockingRequests::BlockingRequests(const std::atomic<bool>* enabled, const int32_t* attemptsPerServer)
    : enabled_(enabled), attemptsPerServer_(attemptsPerServer) {}

BlockingRequests::~BlockingRequests() { ReleaseAll(); }

void BlockingRequests::ReleaseAll() {
  for (ActiveRequest& request : active_) {
    if (request.release) request.release();
  }
  active_.clear();
}
