// Reading the directory service's answers: the reply to the gate request
// (game mode: the download servers and the remote game map; launcher mode:
// the server options in the "Others" document), and the address lists that
// the enter-game and pre-download states take from the gate and the
// pre-download gate replies.
//
//   GameDirectoryReply reply; std::string error;
//   if (!ReadGameDirectoryReply(text, &reply, &error)) fail(error);
//   manager.SetServerUrls(reply.dlcAddr);
//   if (reply.remoteMapReceived) ... reply.remoteMap, reply.remoteMapText ...
//
// The replies come from a server: every list must hold at least one address,
// and a remote map is taken only when every entry passes the version-map
// checks and its version is a plain folder name (it later names the patch
// and pre-download folders). Nothing here throws.
//
// Thread rules: pure functions; any thread (the states call them on
// thread 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "core/version_map.h"

// What a game-mode gate reply says.
struct GameDirectoryReply {
  // "DlcAddr": the download servers; never empty in a good reply.
  std::vector<std::string> dlcAddr;
  // "CDN" was a usable remote game map.
  bool remoteMapReceived = false;
  VersionMap remoteMap;
  // The map's text as received (the temporary map file's content).
  std::string remoteMapText;
  // The map's own version text ("version" as text, or its "md5" when it is
  // an object), when it has one.
  bool hasMapVersionText = false;
  std::string mapVersionText;
};

// Reads a game-mode reply. False with the error text the state shows:
// "Parse Failed:" and the parser's text for a text that is not JSON (or is
// empty), "Invalid DlcAddr" for a reply without "DlcAddr" or with an empty
// list, "Invalid CDN:" and the reason for a "CDN" that is a JSON map but
// names an entry or a version that could leave its folder. A "CDN" that is
// missing, not text or not JSON is simply not taken.
bool ReadGameDirectoryReply(const std::string& text, GameDirectoryReply* reply, std::string* error);

// What a launcher-mode gate reply's "Others" document says; a member left
// empty was missing or of another kind.
struct LauncherDirectoryReply {
  std::optional<int32_t> patchOption;
  std::optional<bool> useWebExtraParam;
  std::optional<bool> deleteLogTxt;
  std::optional<bool> preDlcCheck;
  // "TransToGame", any JSON value; null when missing.
  Json::Value transToGame;
  bool hasTransToGame = false;
  // "DlcAddr"; empty when missing or empty (the reply then fails).
  std::vector<std::string> dlcAddr;
  // "ActivityAddr" when it is an http or https address.
  std::optional<std::string> activityAddr;
  // "ForceUpdateLauncher" with a non-empty text form (false gives "false").
  bool forceUpdateLauncher = false;
};

// Reads a launcher-mode reply: the text, then the JSON text of its "Others"
// member. False when either is not JSON or "Others" is missing or not text.
bool ReadLauncherDirectoryReply(const std::string& text, LauncherDirectoryReply* reply);

// The gate reply's "DlcAddr" list and, when `wantPreDownload`, the
// "PreDlcAddr" list of its "Others" document (left empty when "Others" is
// missing or bad). False when the text is not JSON (the parser's text in
// `error`) or the "DlcAddr" list is empty ("Get DlcAddr failed").
bool ReadDlcAddr(const std::string& text, std::vector<std::string>* dlcAddr, std::vector<std::string>* preDlcAddr,
                 std::string* error, bool wantPreDownload);

// The pre-download gate reply's addresses: the first text of its "info"
// list is JSON text whose "VN_pc_addr" lists them. False, with the list
// empty, when any step fails or the list is empty.
bool ReadPcAddr(const std::string& text, std::vector<std::string>* addresses, std::string* error);

// Parses the JSON text held by `value` (a string, or any scalar's text).
// False when it has no text form or the text is not JSON.
bool ParseJsonTextOf(const Json::Value& value, Json::Value* document, std::string* error);
