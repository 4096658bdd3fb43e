/*
 * Carries the settings between the JSON file, the copy in memory and the report hooks. Loading
 * overwrites just the members it accepts, so whatever the caller's struct held before serves as
 * the default. An edit goes through two steps: TakeSettings merges the edited copy and records the
 * differences in a SettingsChange, then CompleteSettingsChange uses that record to decide what to
 * save and announce. The second step must get the merged settings, because the record holds flags
 * and report texts but not the new speeds or paths.
 */
#include "core/launcher_settings.h"

#include <json/json.h>

#include "core/autostart.h"
#include "core/language_table.h"
#include "core/report_hooks.h"
#include "platform/os/wide_text.h"
#include "util/json_util.h"
#include "util/paths.h"

namespace {

// A missing key yields a null value, which fails the type test, so the field keeps what it had.
void TakeInt(const Json::Value& root, const char* key, int32_t* field) {
  const Json::Value& value = root[key];
  // isInt accepts a real with an integral value in range as well.
  if (value.isInt()) *field = value.asInt();
}

void TakeBool(const Json::Value& root, const char* key, bool* field) {
  const Json::Value& value = root[key];
  // A number is not converted: a stored 1 or 0 leaves the flag as it was.
  if (value.isBool()) *field = value.asBool();
}

template <typename T>
bool Take(const T& edited, T* current) {
  if (edited == *current) return false;
  *current = edited;
  return true;
}

}  // namespace

bool LoadEnvConfig(const std::string& saveFolder, LauncherSettings* settings) {
  Json::Value parsed;
  // The root must be known to be an object before members are looked up by name; an array or a
  // plain string ends here.
  if (!ReadJsonFile(JoinPath(saveFolder, kEnvConfigFileName), &parsed) || !parsed.isObject()) {
    return false;
  }
  const Json::Value& root = parsed;  // const: looking up a member never adds it
  TakeInt(root, "languageType", &settings->languageType);
  if (root["gamePath"].isString()) settings->gamePath = os::Utf8ToWide(root["gamePath"].asString());
  TakeBool(root, "closeToHide", &settings->closeToHide);
  TakeBool(root, "downloadLimit", &settings->downloadLimit);
  TakeBool(root, "predlcLimit", &settings->predlcLimit);
  TakeBool(root, "automaticStart", &settings->automaticStart);
  TakeBool(root, "autoUpdate", &settings->autoUpdate);
  TakeInt(root, "downloadSpeed", &settings->downloadSpeed);
  TakeInt(root, "predlcSpeed", &settings->predlcSpeed);
  return true;
}

bool SaveEnvConfig(const std::string& saveFolder, const LauncherSettings& settings) {
  Json::Value root(Json::objectValue);
  root["languageType"] = settings.languageType;
  root["gamePath"] = os::WideToUtf8(settings.gamePath);
  root["closeToHide"] = settings.closeToHide;
  root["downloadLimit"] = settings.downloadLimit;
  root["downloadSpeed"] = settings.downloadSpeed;
  root["predlcLimit"] = settings.predlcLimit;
  root["predlcSpeed"] = settings.predlcSpeed;
  root["automaticStart"] = settings.automaticStart;
  root["autoUpdate"] = settings.autoUpdate;
  return WriteJsonFile(JoinPath(saveFolder, kEnvConfigFileName), root);
}

SettingsChange TakeSettings(const LauncherSettings& edited, LauncherSettings* current,
                            const std::wstring& programPath) {
  SettingsChange change;
  if (Take(edited.languageType, &current->languageType)) {
    // The code is derived again at once so that it never lags behind the index.
    current->languageCode = LanguageCodeAt(current->languageType);
    change.languageChanged = true;
  }
  const bool gamePathChanged = Take(edited.gamePath, &current->gamePath);
  if (Take(edited.closeToHide, &current->closeToHide)) {
    change.closeSettingText = current->closeToHide ? "1" : "2";
  }
  // Each Take runs in its own statement because it also copies. Joined directly by ||, a changed
  // speed would short-circuit and leave the new limit flag uncopied.
  const bool downloadSpeedChanged = Take(edited.downloadSpeed, &current->downloadSpeed);
  const bool downloadLimitChanged = Take(edited.downloadLimit, &current->downloadLimit);
  change.gameLimitChanged = downloadSpeedChanged || downloadLimitChanged;
  const bool predlcSpeedChanged = Take(edited.predlcSpeed, &current->predlcSpeed);
  const bool predlcLimitChanged = Take(edited.predlcLimit, &current->predlcLimit);
  change.preDownloadLimitChanged = predlcSpeedChanged || predlcLimitChanged;
  bool autoStartChanged = false;
  // Take does not fit here, since the value kept is the outcome of the registration. If enabling
  // fails, false stays false and the text is "0", yet the change still counts as one.
  if (edited.automaticStart != current->automaticStart) {
    autoStartChanged = true;
    if (edited.automaticStart) {
      current->automaticStart = EnableAutoStart(programPath);
    } else {
      DisableAutoStart();
      current->automaticStart = false;
    }
    change.autoStartText = current->automaticStart ? "1" : "0";
  }
  const bool autoUpdateChanged = Take(edited.autoUpdate, &current->autoUpdate);
  // closeToHide has no flag of its own; its non-empty text stands for it.
  change.changed = change.languageChanged || gamePathChanged || !change.closeSettingText.empty() ||
                   change.gameLimitChanged || change.preDownloadLimitChanged || autoStartChanged ||
                   autoUpdateChanged;
  return change;
}

bool CompleteSettingsChange(const SettingsChange& change, const LauncherSettings& settings,
                            const std::string& saveFolder) {
  if (!change.changed) return true;
  // The result is held until the end so that a failed save does not skip the hooks.
  const bool saved = SaveEnvConfig(saveFolder, settings);
  const ReportHooks& hooks = GetReportHooks();
  if (change.gameLimitChanged && hooks.updateSpeedLimit) hooks.updateSpeedLimit(0);
  if (change.preDownloadLimitChanged && hooks.updateSpeedLimit) hooks.updateSpeedLimit(1);
  if (hooks.reportSettings) {
    // With the limit off and a speed of 4096, the report carries 0.
    hooks.reportSettings(change.autoStartText, change.closeSettingText,
                         settings.downloadLimit ? settings.downloadSpeed : 0,
                         settings.predlcLimit ? settings.predlcSpeed : 0);
  }
  return saved;
}
