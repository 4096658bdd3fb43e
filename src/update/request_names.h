// The names of the directory-service requests, relative to each base URL
// of DownloadManager::gateUrls:
//
//   manager.DownloadMemory(manager.gateUrls, BuildGateUrl(), "", OnStateRequestDone, kPrepareStateId);
//   // "get/urls?key=WIN10VN_1.0.5&udid=PC0112345616947558"
//
// Every query value has its white space removed (a computer name with a
// blank is sent without it) and is then percent-encoded, so a key, version
// or device id holding "&", "=", "#" or "%" stays one value of its own
// field and cannot add fields to the request.
//
// Thread rules: the Build...From functions are pure; BuildGateUrl and
// BuildPreDownloadGateUrl read the process's context and device id and may
// run on any thread (the update states call them on thread 1).
#pragma once

#include <string>

// "get/urls?key=" and the gate key, or "WIN10VN_" and the local game version
// when the key is empty; "&udid=" and the device id; "&is_qa=true" for the
// test gate.
std::string BuildGateUrlFrom(const std::string& gateKey, const std::string& localGameVersion,
                             const std::string& deviceId, bool qaGate);
// BuildGateUrlFrom the server settings' GateKey and QaGate, the context's
// local game version and GetDeviceId().
std::string BuildGateUrl();

// "pre_download?channel=VN&udid=" and the device id.
std::string BuildPreDownloadGateUrlFrom(const std::string& deviceId);
std::string BuildPreDownloadGateUrl();
