// One byte range of one file, as the download manager queues, starts,
// retries and finishes it.
//
//   // Made only by FileTransfers::QueueFile; a task is owned by the
//   // pending or running list of the transfers and freed when it finishes.
//   if (task.complete()) { /* every byte of the range has arrived */ }
//
// Thread rules: a task is touched only by the thread that drives its
// transfers (thread 1); its bytes reach the disk through the file's writer
// (block_writer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/curl_handles.h"
#include "net/download_types.h"

class BlockWriter;
class FileTransfers;

// The base URLs a task was queued with; shared by the ranges of one file.
using ServerList = std::shared_ptr<const std::vector<std::string>>;

struct DownloadTask {
  DownloadTask() = default;
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  bool complete() const { return nextPosition > rangeEnd; }

  std::string name;         // relative to a base URL; also the name the callbacks get
  std::string path;         // local data file
  std::string md5;          // expected MD5 of the whole file, or empty
  CurlEasy easyHandle;      // taken from the pool while running
  int32_t attempt = 0;      // attempts made on the current server
  int32_t serverIndex = 0;  // index into `servers`
  int32_t userValue = 0;
  uint32_t lastFlushTick = 0;
  int32_t rangeIndex = 0;
  int64_t nextPosition = 0;  // the next byte to receive and hand to the writer
  int64_t rangeEnd = -1;     // the range's last byte
  int64_t fileSize = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  DownloadDoneCallback doneCallback;
  DownloadProgressCallback progressCallback;

  // The transfers that own the task; the libcurl callbacks reach them here.
  FileTransfers* transfers = nullptr;
  // The writer of the task's file, shared by the file's ranges.
  std::shared_ptr<BlockWriter> writer;
  // The task's own copy of the base URLs, taken when the file was queued: a
  // later change of the caller's list does not redirect it.
  ServerList servers;
  // Per transfer: whether the answer's status and Content-Range were
  // checked and accepted, and why it was refused if it was.
  bool answerChecked = false;
  std::string refusal;
  // Set when the writer could not keep the range's bytes: the transfer ends
  // and the range goes on from the last byte flushed. Why, for the trace.
  std::string writeFailure;
  // The HTTP status of the last transfer.
  long status = 0;
  // The transfer was paused at some time while it ran: its failure does not
  // cost an attempt.
  bool pausedWhileRunning = false;
};
