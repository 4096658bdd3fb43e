/*
 * Keeps a first-in, first-out queue of preconfigured easy handles. Fill stores the shared options
 * and callbacks but no userdata, so a taker sets the write and progress data itself before each
 * transfer. A handle keeps its other options through GiveBack, so a value set for one transfer
 * remains until a later one overwrites it.
 */
#include "net/transfer_handle_pool.h"

#include <utility>

namespace {

constexpr size_t kPoolRefill = 5;
constexpr long kReceiveBufferBytes = 500000;
constexpr long kMaxRedirects = 10;

}  // namespace

TransferHandlePool::TransferHandlePool(WriteFunction write, ProgressFunction progress)
    : write_(write), progress_(progress) {}

bool TransferHandlePool::Fill(const TransferStallLimits& limits) {
  for (size_t i = 0; i < kPoolRefill; ++i) {
    CurlEasy handle = MakeCurlEasy();
    // A handle that fails here is freed with the local variable, before it reaches the queue.
    if (!handle || !ApplySafeTransport(handle.get())) return false;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
    // Waits for a pending connection to show whether it can multiplex; otherwise transfers started
    // together could each open their own.
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    // No total time-out: a slow transfer that keeps receiving runs to its
    // end; one that stalls is ended by the low-speed limit. libcurl does not
    // judge a paused transfer's speed.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // libcurl leaves the progress callback uncalled unless this is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress_);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    handles_.push_back(std::move(handle));
  }
  return true;
}

CurlEasy TransferHandlePool::Take() {
  if (handles_.empty()) return CurlEasy();
  CurlEasy handle = std::move(handles_.front());
  handles_.pop_front();
  return handle;
}

void TransferHandlePool::GiveBack(CurlEasy handle) {
  if (!handle) return;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  handles_.push_back(std::move(handle));
}
