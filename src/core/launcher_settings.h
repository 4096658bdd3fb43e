// The player's settings, "EnvConfig.json" in the save folder, and the taking
// into effect of the settings window's edited copy.
//
//   LauncherSettings settings;
//   if (!LoadEnvConfig(GetSaveDir(), &settings)) { /* first run: defaults */ }
//   settings.languageCode = LanguageCodeAt(settings.languageType);
//   if (!SaveEnvConfig(GetSaveDir(), settings)) { /* the old file stays */ }
//
//   // the settings window's result (thread 0):
//   SettingsChange change = TakeSettings(edited, &settings, GetModuleFilePathW());
//   CompleteSettingsChange(change, settings, GetSaveDir());
//
// The file is a JSON object of the nine stored fields, tab-indented, members
// sorted by name; the language code is derived and never stored. Reading
// takes each member only when it has its accepted type; a member of another
// type is skipped and the others are still read.
//
// Thread rules: a LauncherSettings is a plain value. The launcher context
// holds the process's copy and guards the fields that thread 0 writes and
// thread 1 reads (`gamePath`, the speed limits); the functions here touch
// only what they are given and may run on any thread. TakeSettings is
// called with the context's guard held; CompleteSettingsChange without it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kEnvConfigFileName[] = "EnvConfig.json";

struct LauncherSettings {
  int32_t languageType = 0;  // index into LanguageCodes
  std::wstring gamePath;     // absolute, no trailing separator as the launcher sets it
  bool closeToHide = false;  // closing the main window hides it to the tray
  bool autoUpdate = true;
  bool downloadLimit = false;
  int32_t downloadSpeed = 4096;  // the cap is this times 204 bytes per second
  bool predlcLimit = false;
  int32_t predlcSpeed = 4096;
  bool automaticStart = false;  // "VHTLauncher" under the Run keys
  std::string languageCode = "en";  // LanguageCodes[languageType]; never stored
};

// Reads `saveFolder`/"EnvConfig.json" into `settings`. False, settings
// untouched, when the file cannot be read or parsed or its root is no
// object. Otherwise true; "languageType", "downloadSpeed" and "predlcSpeed"
// are taken when they are integers that fit 32 bits (an integral real
// counts), "gamePath" when a string (UTF-8), the five flags only when
// booleans. `languageCode` is left as it is.
bool LoadEnvConfig(const std::string& saveFolder, LauncherSettings* settings);

// Writes the nine stored fields to `saveFolder`/"EnvConfig.json",
// atomically. False when the file could not be written; the old file then
// stays as it was.
bool SaveEnvConfig(const std::string& saveFolder, const LauncherSettings& settings);

// What TakeSettings changed, and the values of the settings report.
struct SettingsChange {
  bool changed = false;             // any field differed
  bool languageChanged = false;     // languageType differed
  bool gameLimitChanged = false;    // downloadSpeed or downloadLimit differed
  bool preDownloadLimitChanged = false;  // predlcSpeed or predlcLimit differed
  std::string autoStartText;        // "1"/"0" when automaticStart differed, else ""
  std::string closeSettingText;     // "1" hide / "2" exit when closeToHide differed, else ""
};

// Takes every field of `edited` that differs from `current` into `current`:
// languageType (languageCode follows it, "en" outside the table), gamePath,
// closeToHide, downloadSpeed, downloadLimit, predlcSpeed, predlcLimit,
// automaticStart, autoUpdate. Turning automaticStart on writes the auto-start
// value with `programPath` and keeps it on only when the value is in place;
// turning it off removes the value. Nothing is saved or sent here.
SettingsChange TakeSettings(const LauncherSettings& edited, LauncherSettings* current,
                            const std::wstring& programPath);

// The rest of a settings change, when `change.changed`: saves `settings`
// (the new values) to `saveFolder`, asks the download layer to apply the
// changed speed limits (mode 0 game, mode 1 pre-download) and sends the
// settings report with the limits in force (the speed when its limit is
// on, else 0). Returns false only when the save failed; the report and the
// limits go out all the same, since the values are in effect in memory.
bool CompleteSettingsChange(const SettingsChange& change, const LauncherSettings& settings,
                            const std::string& saveFolder);
