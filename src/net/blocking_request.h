// One HTTP request carried to its end on the calling thread, over a libcurl
// easy handle of its own: the probes, small fetches and report posts the
// download manager makes besides its range transfers.
//
//   BlockingRequest::Options options;
//   options.url = "https://cdn.example/patch/list.json";
//   options.reply = BlockingRequest::ReplyMode::kKeep;
//   options.enabled = &manager_enabled;           // cleared at shutdown
//   BlockingRequest request;
//   BlockingRequest::Result result = request.Perform(options);
//   if (result.code == CURLE_OK && result.status == 200) Use(result.body);
//
// Every request verifies the peer's certificate and host name, against the
// system's CA store unless the environment variable CURL_CA_BUNDLE names
// another bundle. Only http and https are spoken, also after a redirect
// (at most 10 are followed, when asked for). No signals are used and nothing
// is logged here: URLs may carry access tokens.
//
// A kept reply is capped (Options::maxReplyBytes); a longer one fails the
// request instead of growing without bound. A probe (ReplyMode::kProbe)
// stops reading at the first bytes of the body, so a server that ignores
// the Range of a probe cannot make it fetch a whole file.
//
// Thread rules: a BlockingRequest belongs to the thread that calls Perform,
// and Perform blocks that thread until the answer is in, a time-out passes
// or Options::enabled turns false. That flag may be cleared by any thread;
// the request then ends within about a second (at its next progress check)
// with CURLE_ABORTED_BY_CALLBACK, and a request whose flag is already false
// is not made at all.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/curl_handles.h"

class BlockingRequest {
 public:
  // What becomes of the body of the answer.
  enum class ReplyMode {
    kDiscard,  // read and dropped
    kKeep,     // kept in Result::body, at most Options::maxReplyBytes
    kProbe,    // the status is all that matters: reading stops at the first
               // body bytes and the request still counts as a success
  };

  // Largest kept reply unless Options say otherwise: far above any version
  // map or directory answer, far below what could hurt the process.
  static constexpr size_t kDefaultMaxReplyBytes = 32u * 1024u * 1024u;

  struct Options {
    std::string url;
    // POST `body` (exactly its bytes); otherwise a GET and `body` is unused.
    bool post = false;
    std::string body;
    std::vector<std::string> headers;  // "Name: value" lines
    std::string userAgent;             // "" sends none
    std::string range;                 // "first-last"; "" asks for everything
    long connectTimeoutSeconds = 10;
    long timeoutSeconds = 60;          // whole request, redirects included
    bool tcpKeepAlive = false;
    long keepIdleSeconds = 120;
    long keepIntervalSeconds = 20;
    bool followRedirects = false;      // up to 10, http and https only
    ReplyMode reply = ReplyMode::kDiscard;
    size_t maxReplyBytes = kDefaultMaxReplyBytes;
    // Not owned; null means never cancelled. Read from the progress and
    // write callbacks while the request runs.
    const std::atomic<bool>* enabled = nullptr;
  };

  struct Result {
    // libcurl's result. CURLE_OK also for a probe that stopped itself after
    // the first body bytes. CURLE_ABORTED_BY_CALLBACK when `enabled` turned
    // false (then `cancelled`), CURLE_WRITE_ERROR for a reply over the cap
    // (then `replyTooLarge`), CURLE_FAILED_INIT when the request could not
    // be set up (then `setupFailed`).
    CURLcode code = CURLE_OK;
    long status = 0;        // HTTP status of the last answer, 0 when none came
    std::string body;       // ReplyMode::kKeep only
    // "" for CURLE_OK; else curl_easy_strerror(code), or for the three
    // special cases a text of their own (the set-up failure's cause).
    std::string message;
    std::string detail;     // libcurl's error buffer text, may be ""
    bool cancelled = false;
    bool replyTooLarge = false;
    bool setupFailed = false;
  };

  // Makes the easy handle; handle() is null when libcurl is not initialised
  // or could not make one (Perform then fails with setupFailed).
  BlockingRequest();
  ~BlockingRequest();
  BlockingRequest(const BlockingRequest&) = delete;
  BlockingRequest& operator=(const BlockingRequest&) = delete;

  // The easy handle, owned by this object until it is destroyed; a key for
  // the owner's bookkeeping, never to be cleaned up by anyone else.
  CURL* handle() const { return handle_.get(); }

  // Makes the request. A handle serves one request: a second call fails
  // with setupFailed and makes none. Never throws.
  Result Perform(const Options& options);

 private:
  // What the callbacks see while Perform runs.
  struct Transfer {
    const Options* options = nullptr;
    std::string* body = nullptr;
    bool probeStopped = false;
    bool replyTooLarge = false;
    bool cancelled = false;
  };

  static size_t OnWrite(char* data, size_t size, size_t count, void* transfer);
  static int OnProgress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static bool Disabled(const Options& options);

  // CURLE_OK, or the first option libcurl refused.
  CURLcode Configure(const Options& options, Transfer* transfer);

  // Declared before the handle, which points at the list, so that the
  // handle is released first.
  CurlSlist headers_;
  CurlEasy handle_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  bool used_ = false;
};
