/*
 * Runs one HTTP request synchronously on a libcurl easy handle and translates libcurl's outcome
 * into a Result. Perform hands the caller's Options to Configure, then blocks in
 * curl_easy_perform, which calls back into OnWrite and OnProgress. The callbacks can only tell
 * libcurl to stop, so they record the reason in a Transfer that Perform reads afterwards to choose
 * the final code. A handle goes through this sequence once.
 */
#include "net/blocking_request.h"

#include <exception>
#include <new>

#include "net/curl_global_guard.h"

namespace {

constexpr long kMaxRedirects = 10;

std::string TooLargeText(size_t limit) {
  return "reply larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

BlockingRequest::BlockingRequest() {
  if (CurlGlobalGuard::Ready()) handle_ = MakeCurlEasy();
}

BlockingRequest::~BlockingRequest() = default;

// Relaxed order is enough because only the flag's own value matters; no other data is handed over
// with it.
bool BlockingRequest::Disabled(const Options& options) {
  return options.enabled != nullptr && !options.enabled->load(std::memory_order_relaxed);
}

// Returning a count other than `bytes` makes libcurl end the transfer with CURLE_WRITE_ERROR. The
// flag set before each deliberate stop is what lets Perform tell a cancel, a finished probe and an
// oversized reply apart.
size_t BlockingRequest::OnWrite(char* data, size_t size, size_t count, void* opaque) {
  Transfer* transfer = static_cast<Transfer*>(opaque);
  const size_t bytes = size * count;
  if (Disabled(*transfer->options)) {
    transfer->cancelled = true;
    return 0;
  }
  switch (transfer->options->reply) {
    case ReplyMode::kDiscard:
      return bytes;
    case ReplyMode::kProbe:
      // The status line and headers are in; the body is not wanted.
      transfer->probeStopped = true;
      return 0;
    case ReplyMode::kKeep:
      break;
  }
  std::string* body = transfer->body;
  // The body never grows past the cap, so the subtraction cannot wrap. With a cap of 1000 and 900
  // bytes held, a piece of 100 fits and one of 101 is refused whole.
  if (bytes > transfer->options->maxReplyBytes - body->size()) {
    transfer->replyTooLarge = true;
    return 0;
  }
  // An exception must not unwind through libcurl's C frames. No flag is set here, so Perform
  // reports a plain write error.
  try {
    body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

// libcurl also calls this while no data flows, so a stalled connection can still be cancelled; a
// non-zero return aborts the transfer.
int BlockingRequest::OnProgress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer* transfer = static_cast<Transfer*>(opaque);
  if (!Disabled(*transfer->options)) return 0;
  transfer->cancelled = true;
  return 1;
}

CURLcode BlockingRequest::Configure(const Options& options, Transfer* transfer) {
  CURL* handle = handle_.get();
  CURLcode rc = CURLE_OK;
  // After the first refusal the remaining calls do nothing, so `rc` keeps the original error.
  // Values reach a variadic C function unconverted, so numbers must already be long or curl_off_t.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, option, value);
  };

  // Peer and host verification, no signals, http and https only.
  if (!ApplySafeTransport(handle)) return CURLE_FAILED_INIT;
  set(CURLOPT_URL, options.url.c_str());
  set(CURLOPT_HEADER, 0L);
  set(CURLOPT_VERBOSE, 0L);
  set(CURLOPT_ERRORBUFFER, errorBuffer_);

  set(CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  set(CURLOPT_TIMEOUT, options.timeoutSeconds);
  if (options.tcpKeepAlive) {
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, options.keepIdleSeconds);
    set(CURLOPT_TCP_KEEPINTVL, options.keepIntervalSeconds);
  }
  if (options.followRedirects) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  if (!options.userAgent.empty()) set(CURLOPT_USERAGENT, options.userAgent.c_str());
  if (!options.range.empty()) set(CURLOPT_RANGE, options.range.c_str());

  // libcurl does not copy CURLOPT_POSTFIELDS, so `options.body` must stay unchanged until the
  // transfer ends. The explicit size lets a body contain zero bytes.
  if (options.post) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    set(CURLOPT_POSTFIELDS, options.body.c_str());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }

  if (!options.headers.empty()) {
    for (const std::string& line : options.headers) {
      // Returns the list's head: a new one only while the list is empty.
      curl_slist* head = curl_slist_append(headers_.get(), line.c_str());
      if (head == nullptr) return CURLE_OUT_OF_MEMORY;
      if (!headers_) headers_.reset(head);
    }
    set(CURLOPT_HTTPHEADER, headers_.get());
  }

  if (options.reply == ReplyMode::kKeep) {
    // Refuses at the headers a reply whose declared length is over the cap.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxReplyBytes));
  }
  set(CURLOPT_WRITEFUNCTION, &BlockingRequest::OnWrite);
  set(CURLOPT_WRITEDATA, static_cast<void*>(transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &BlockingRequest::OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(transfer));
  return rc;
}

BlockingRequest::Result BlockingRequest::Perform(const Options& options) {
  Result result;
  auto failSetup = [&result](std::string message) {
    result.code = CURLE_FAILED_INIT;
    result.setupFailed = true;
    result.message = std::move(message);
  };
  try {
    if (!handle_) {
      failSetup("cannot make a libcurl handle");
      return result;
    }
    if (used_) {
      failSetup("a request handle serves one request");
      return result;
    }
    // Set before the disabled check, so even a request that is never sent uses up the handle.
    used_ = true;
    if (Disabled(options)) {
      result.code = CURLE_ABORTED_BY_CALLBACK;
      result.cancelled = true;
      result.message = curl_easy_strerror(result.code);
      return result;
    }

    Transfer transfer;
    transfer.options = &options;
    transfer.body = &result.body;
    CURLcode rc = Configure(options, &transfer);
    if (rc != CURLE_OK) {
      failSetup(std::string("cannot set up the request: ") + curl_easy_strerror(rc));
      return result;
    }

    rc = curl_easy_perform(handle_.get());
    long status = 0;
    if (curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
      result.status = status;
    }
    result.detail = errorBuffer_;

    // Cancellation comes first because OnWrite's cancel also ends in CURLE_WRITE_ERROR. A transfer
    // that finished despite the cleared flag keeps its success.
    if (transfer.cancelled && rc != CURLE_OK) {
      result.code = CURLE_ABORTED_BY_CALLBACK;
      result.cancelled = true;
    } else if (transfer.probeStopped && rc == CURLE_WRITE_ERROR) {
      result.code = CURLE_OK;
      result.detail.clear();
    } else if (transfer.replyTooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      // Both ways of exceeding the cap, by declared length or by bytes received, give the caller
      // the same code.
      result.code = CURLE_WRITE_ERROR;
      result.replyTooLarge = true;
      result.message = TooLargeText(options.maxReplyBytes);
    } else {
      result.code = rc;
    }
    if (result.code != CURLE_OK) {
      if (result.message.empty()) result.message = curl_easy_strerror(result.code);
      // A half-received reply is no reply.
      result.body.clear();
    }
  } catch (const std::exception& e) {
    // Drops whatever was filled in before the exception, including a partial body.
    result = Result();
    result.code = CURLE_FAILED_INIT;
    result.setupFailed = true;
    try {
      result.message = e.what();
    } catch (...) {
    }
  }
  return result;
}
