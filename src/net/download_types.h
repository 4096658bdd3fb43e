// The values the download manager hands back: the download modes, the
// callback types of file downloads and blocking requests, the result codes
// of a file download, and one byte range of a file.
//
//   manager.DownloadFile("data/a.pak", path, md5, size,
//       [](int32_t tag, int32_t code, std::string name, std::string message) {
//         if (code == kDownloadDone) ...
//       },
//       nullptr, /*userValue=*/5, /*attempt=*/0, /*serverIndex=*/0);
//
// A callback gets the caller's user value back unchanged as its first
// argument; text arguments are the callee's own copies.
//
// Thread rules: plain types; the callbacks run on the thread that drives the
// manager (thread 1).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Which speed-limit settings apply to the transfers.
enum DownloadMode : int32_t {
  kDownloadModeGame = 0,         // downloadLimit, downloadSpeed
  kDownloadModePreDownload = 1,  // predlcLimit, predlcSpeed
};

// A file download ended: user value, result code (below), the task's name,
// message.
using DownloadDoneCallback =
    std::function<void(int32_t userValue, int32_t code, std::string name, std::string message)>;
// A range transfer made progress: user value, average receive speed of that
// transfer so far in bytes per second.
using DownloadProgressCallback = std::function<void(int32_t userValue, double speed)>;
// A blocking fetch ended: user value, code, URL, reply bytes (valid during
// the call only), reply size, message.
using MemoryDownloadCallback = std::function<void(int32_t userValue, int32_t code, std::string url,
                                                  const char* data, int32_t size, std::string message)>;
// A probe ended: user value, code, URL, whether the file was found, message.
using UrlCheckCallback =
    std::function<void(int32_t userValue, int32_t code, std::string url, bool found, std::string message)>;

// Result codes of a file download.
inline constexpr int32_t kDownloadDone = 0;            // complete (and its MD5 right)
inline constexpr int32_t kDownloadNoServer = -1;       // no base URL, or a range left short on every server
inline constexpr int32_t kDownloadStartFailed = -2;    // could not be started on any server
inline constexpr int32_t kDownloadTransferFailed = -3; // the transfer failed on every server
inline constexpr int32_t kDownloadMd5Failed = -4;      // the MD5 was wrong on every server

// Files are fetched in ranges of this many bytes (32 MiB).
inline constexpr int64_t kDownloadRangeSize = 33554432;

// One byte range of a file: its index in file order, the next byte still to
// fetch and the last byte (inclusive). Complete once begin has passed end.
struct DownloadRange {
  int32_t index = 0;
  int64_t begin = 0;
  int64_t end = -1;

  bool complete() const { return begin > end; }
  bool operator==(const DownloadRange&) const = default;
};
