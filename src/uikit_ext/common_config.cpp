#include "uikit_ext/common_config.h"

#include <utility>

bool LoadCommonConfig(const SkinTextReader& readSkinTextFile, const std::string& languageCode,
                      StringTable* table, ChannelConfig* config) {
  std::string text;
  ChannelConfig parsed;
  const bool read = readSkinTextFile && (readSkinTextFile(kChannelConfigFile, &text) ||
                                         readSkinTextFile(kCommonConfigFile, &text));
  if (!read || !ParseCommonConfig(text, languageCode, &parsed)) {
    table->SetOverrides({});
    return false;
  }
  table->SetOverrides(parsed.overrides);
  *config = std::move(parsed);
  return true;
}
