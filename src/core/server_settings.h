// The server and test settings, "setting.json" in the save folder: an
// optional file that only people running test set-ups write; the launcher
// only ever reads it, once at start.
//
//   ServerSettings server;
//   LoadSettingJson(GetSaveDir(), &server);   // missing file: all defaults
//   int minutes = IntervalMinutesOr(server.RefreshInterval, kDefaultMinutes);
//
// Each key is taken when it is present, not null and converts to the
// field's type the way the JSON library converts values (text: a string, or
// a number or boolean in its JSON form; flag: a boolean, or a number
// compared with zero; integer: an integer, a real cut to its integral part,
// a boolean as 0 or 1). A value that does not convert leaves the field as it
// was. "GateURLs" and "DlcURLs": an array gives one entry per element that
// converts to text, in order; any other value one entry.
//
// `TrackURL`, `GateKey` and the URLs may carry access keys: never log them
// or show them to the player.
//
// Thread rules: a ServerSettings is a plain value, written once at start
// before thread 1 runs and read-only afterwards; the functions may run on
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kSettingJsonFileName[] = "setting.json";

// Field names are the file's keys.
struct ServerSettings {
  std::string GateKey;                // directory key; empty: built from the version
  std::vector<std::string> GateURLs;  // non-empty: replace the built-in directory list
  bool QaGate = false;                // ask the directory service's test gate
  bool DisableAutoEnterGame = false;  // a game update asked to honour it does not start the game
  std::vector<std::string> DlcURLs;   // non-empty: replace the directory's download servers
  std::string ActivityURL;            // the activity page
  int32_t RefreshInterval = 0;        // minutes; 1 to 99 replace the default period
  int32_t UpdateInterval = 0;         // minutes; 1 to 99 replace the default period
  std::string TrackURL;               // non-empty: replaces the tracking endpoint
};

// Reads `saveFolder`/"setting.json" into `settings`. False, settings
// untouched, when the file cannot be read or parsed; true otherwise (its
// root need not be an object: any other root gives no keys).
bool LoadSettingJson(const std::string& saveFolder, ServerSettings* settings);

// `setting` when it is 1 to 99 minutes, else `defaultMinutes`.
int IntervalMinutesOr(int32_t setting, int defaultMinutes);
