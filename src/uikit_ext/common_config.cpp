/*
 * Fetches the skin's configuration text through a caller-supplied reader, parses it for one
 * language, and passes the result to the string table and the caller.
 */
#include "uikit_ext/common_config.h"

#include "platform/base/thread_check.h"

#include <utility>

bool ReadCommonConfig(const SkinTextReader& readSkinTextFile, const std::string& languageCode,
                      ChannelConfig* config) {
  std::string text;
  // Calling an empty std::function would throw, so a missing reader is tested first and counts as
  // a failed read.
  const bool read = readSkinTextFile && (readSkinTextFile(kChannelConfigFile, &text) ||
                                         readSkinTextFile(kCommonConfigFile, &text));
  return read && ParseCommonConfig(text, languageCode, config);
}

bool LoadCommonConfig(const SkinTextReader& readSkinTextFile, const std::string& languageCode,
                      StringTable* table, ChannelConfig* config) {
  NBASE_CHECK_THREAD(0);
  ChannelConfig parsed;
  if (!ReadCommonConfig(readSkinTextFile, languageCode, &parsed)) {
    table->SetOverrides({});
    return false;
  }
  // Must come before the move below, which may leave parsed.overrides empty.
  table->SetOverrides(parsed.overrides);
  *config = std::move(parsed);
  return true;
}
