// The idle libcurl easy handles of the range transfers, preset once with
// the options every range transfer shares (HTTP/2 with multiplexing, the
// receive buffer, redirects, the stall limits, the write and progress
// callbacks), reused without a reset, and freed only when the pool goes.
//
//   TransferHandlePool pool(&OnWrite, &OnProgress);
//   pool.Fill(limits);                       // five preset handles
//   CurlEasy handle = pool.Take();           // null when none is left
//   ... curl_multi_add_handle, the transfer ...
//   pool.GiveBack(std::move(handle));        // to the end of the pool
//
// A handle that comes back has its write, progress and error-buffer
// pointers cleared first, so that it never points at a task that is gone.
//
// Thread rules: the thread that drives the transfers (thread 1) only.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <deque>

#include "net/curl_handles.h"

// How a range transfer is judged stalled: fewer than `lowSpeedBytes` bytes
// a second for `lowSpeedSeconds` (libcurl's low-speed limit; a paused
// transfer is not judged). There is no total time-out.
struct TransferStallLimits {
  long connectSeconds = 10;
  long lowSpeedBytes = 1;
  long lowSpeedSeconds = 60;
};

class TransferHandlePool {
 public:
  using WriteFunction = size_t (*)(char* data, size_t size, size_t count, void* userdata);
  using ProgressFunction = int (*)(void* userdata, curl_off_t downloadTotal, curl_off_t downloaded,
                                   curl_off_t uploadTotal, curl_off_t uploaded);

  // The callbacks every handle of the pool gets.
  TransferHandlePool(WriteFunction write, ProgressFunction progress);
  TransferHandlePool(const TransferHandlePool&) = delete;
  TransferHandlePool& operator=(const TransferHandlePool&) = delete;

  // Appends five preset handles. False when libcurl could not make or set
  // one up; the handles made before it stay.
  bool Fill(const TransferStallLimits& limits);
  // The first idle handle, or null when the pool is empty.
  CurlEasy Take();
  // Clears the handle's task pointers and appends it to the end of the pool.
  void GiveBack(CurlEasy handle);
  // Frees every idle handle.
  void Clear() { handles_.clear(); }

  size_t size() const { return handles_.size(); }
  bool empty() const { return handles_.empty(); }

 private:
  const WriteFunction write_;
  const ProgressFunction progress_;
  std::deque<CurlEasy> handles_;
};
