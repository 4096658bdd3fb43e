#include "net/report_queue.h"

#include <exception>
#include <utility>

#include "core/launcher_context.h"
#include "platform/base/thread_registry.h"

namespace {

using Options = BlockingRequest::Options;

constexpr char kJsonContentType[] = "Content-Type:application/json; charset=UTF-8";

// One event report's request: to the attribution URL a GET of the URL, "?"
// and the body; to any other URL a POST of the body as JSON. Fire-and-forget:
// the answer is read and dropped, and the URL (which may carry an access
// token) goes nowhere else.
Options ReportRequest(const std::string& body, const std::string& url, const std::string& attributionUrl) {
  // A report's text ends at its first zero byte, as a C string's would.
  const std::string text(body.c_str());
  Options options;
  options.headers = {kJsonContentType};
  options.connectTimeoutSeconds = 6;
  options.timeoutSeconds = 6;
  options.reply = BlockingRequest::ReplyMode::kDiscard;
  if (url == attributionUrl) {
    options.url = url + "?" + text;
    options.post = false;
  } else {
    options.url = url;
    options.post = true;
    options.body = text;
  }
  return options;
}

}  // namespace

ReportQueue::ReportQueue(const std::atomic<bool>* enabled, const std::string* attributionUrl)
    : attributionUrl_(attributionUrl), sender_(enabled) {}

void ReportQueue::PostJson(const std::string& body, const std::string& url) {
  try {
    sender_.Send(ReportRequest(body, url, *attributionUrl_));
  } catch (const std::exception&) {
    // A post that cannot be made is lost, like one that fails.
  }
}

void ReportQueue::QueuePost(const std::string& body, const std::string& url, bool sendNow) {
  if (sendNow) {
    PostJson(body, url);
    return;
  }
  try {
    queued_[url].push_back(body);
  } catch (const std::exception&) {
    // Out of memory: the report is lost.
  }
}

bool ReportQueue::Fetch(BlockingRequest::Options request, std::function<void(const BlockingRequest::Result&)> answer) {
  std::weak_ptr<char> queue = alive_;
  try {
    return sender_.Send(std::move(request), [queue, answer = std::move(answer)](BlockingRequest::Result result) {
      nbase::ThreadRegistry::PostTask(kMiscThreadId, [queue, answer, result = std::move(result)] {
        if (queue.lock()) answer(result);
      });
    });
  } catch (const std::exception&) {
    return false;
  }
}

void ReportQueue::SendQueuedPost() {
  for (auto it = queued_.begin(); it != queued_.end(); ++it) {
    if (it->second.empty()) continue;
    try {
      // Taken out only once the sender has it; a full sender leaves it
      // first in line for the next call.
      if (!sender_.Send(ReportRequest(it->second.front(), it->first, *attributionUrl_))) return;
    } catch (const std::exception&) {
      return;
    }
    it->second.pop_front();
    if (it->second.empty()) queued_.erase(it);
    return;
  }
}
