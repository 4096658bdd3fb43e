// The functions the update states hand to the download manager as
// callbacks. Each gets back, as its first argument, the tag the state passed
// as user value (its own StateId) and routes the answer to the state that
// should have it:
//
//   manager.DownloadMemory(manager.gateUrls, BuildGateUrl(), "", OnStateRequestDone, kPrepareStateId);
//   manager.DownloadFile(manager.dlcUrls, name, path, md5, size, OnStateFileDownloaded, OnStateProgress,
//                        kDownloadFilesStateId, 0, 0);
//   manager.CheckUrl(manager.dlcUrls, name, "", OnPreDownloadCheckDone, kPreDownloadStateId);
//
// The current-state adapters deliver an answer only while the context's
// current state has the tag's id; an answer for a state that has been
// replaced is dropped without a trace (one for a replaced state whose
// successor has the same id reaches the successor). The pre-download
// adapters deliver to the pre-download slot whenever it holds a state.
// OnStateProgress never reaches a state: it feeds the download manager's
// speed statistics while a DownloadFilesState is current.
//
// The reply bytes of the memory adapters are the download manager's and are
// valid only during the call.
//
// Thread rules: Runs on thread 1 (from a blocking request before it returns
// or from the download manager's pump).
#pragma once

#include <cstdint>
#include <string>

// --- The current state. ---
void OnStateFileDownloaded(int32_t tag, int32_t code, std::string fileName, std::string message);
void OnStateRequestDone(int32_t tag, int32_t code, std::string url, const char* data, int32_t size,
                        std::string message);
void OnStateCheckDone(int32_t tag, int32_t code, std::string url, bool found, std::string message);
void OnStateProgress(int32_t tag, double speed);

// --- The pre-download slot. ---
void OnPreDownloadFileDownloaded(int32_t tag, int32_t code, std::string fileName, std::string message);
void OnPreDownloadRequestDone(int32_t tag, int32_t code, std::string url, const char* data, int32_t size,
                              std::string message);
void OnPreDownloadCheckDone(int32_t tag, int32_t code, std::string url, bool found, std::string message);
void OnPreDownloadProgress(int32_t tag, double speed);
