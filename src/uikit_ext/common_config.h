// Reading the channel configuration of the skin: "common_config_CHANNEL_VN.json",
// else "common_config.json", parsed for the UI language; its text overrides
// go into the string table, the rest is handed back for the launcher
// context (titles, link URLs, link buttons).
//
//   ChannelConfig config;
//   if (LoadCommonConfig(ReadSkinText, settings.languageCode, &StringTable::Instance(), &config)) {
//     context.channel.titles = std::move(config.titles);    // likewise linkUrls, jumpLinks
//     PostMainWindowMessage(kMsgResourcesReloaded, 0, 0);
//   }
//
// Thread rules: Runs on thread 0 (start-up, skin reload, language switch), after
// the language file was loaded. The string table's own lock covers the
// override swap.
#pragma once

#include <functional>
#include <string>

#include "core/channel_config.h"
#include "uikit_ext/string_table.h"

// The channel's own file and the one for every channel, relative to the
// skin folder ("resources/themes/default/").
inline constexpr char kChannelConfigFile[] = "common_config_CHANNEL_VN.json";
inline constexpr char kCommonConfigFile[] = "common_config.json";

// Reads a text file of the skin, given relative to the skin folder, from
// the open archive or else from disk. True with the whole file in *bytes.
using SkinTextReader = std::function<bool(const std::string& path, std::string* bytes)>;

// Reads kChannelConfigFile, else kCommonConfigFile, and parses it
// (ParseCommonConfig) for `languageCode` into *config. False, *config
// untouched, when neither file can be read or the text read does not parse
// (a broken channel file is not replaced by the common one).
// REQUIRES: config is not null.
bool ReadCommonConfig(const SkinTextReader& readSkinTextFile, const std::string& languageCode,
                      ChannelConfig* config);

// ReadCommonConfig, then the override swap. On success the table's override
// map becomes the file's "OverwriteStrings" (replaced as a whole), *config
// the parsed configuration, and the result true. On failure: false,
// *config untouched, and the override map emptied, so that no override of
// an earlier configuration outlives a failed read.
// REQUIRES: table and config are not null.
bool LoadCommonConfig(const SkinTextReader& readSkinTextFile, const std::string& languageCode,
                      StringTable* table, ChannelConfig* config);
