/*
 * Turns a locale name into one of the launcher's language indexes, and maps between those indexes
 * and language codes. A name is first brought into one spelling, then compared with a fixed list
 * of locales; without an equal entry the result is 0. The user's own locale comes from the
 * environment and takes the same path. Nothing is cached, so each call reads the environment anew.
 */
#include "core/language_table.h"

#include <cstdlib>

namespace {

struct LocaleLanguage {
  const char* locale;  // language, or language_TERRITORY
  // Index into LanguageCodes: reordering that table means renumbering these entries.
  int languageType;
};

// Locales with their language; a bare language is its default locale.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"zh", 1},     {"zh_CN", 1},  {"ja", 2},     {"ja_JP", 2},  {"ko", 3},     {"ko_KR", 3},
    {"zh_TW", 4},  {"zh_HK", 4},  {"zh_SG", 4},  {"zh_MO", 4},  {"vi", 5},     {"vi_VN", 5},
    {"fr", 6},     {"fr_FR", 6},  {"id", 7},     {"id_ID", 7},  {"it", 8},     {"it_IT", 8},
    {"it_CH", 8},  {"es", 9},     {"es_ES", 9},  {"es_MX", 9},  {"es_GT", 9},  {"es_CR", 9},
    {"es_PA", 9},  {"es_DO", 9},  {"es_VE", 9},  {"es_CO", 9},  {"es_PE", 9},  {"es_AR", 9},
    {"es_EC", 9},  {"es_CL", 9},  {"es_UY", 9},  {"es_PY", 9},  {"es_BO", 9},  {"es_SV", 9},
    {"es_HN", 9},  {"es_NI", 9},  {"es_PR", 9},  {"tr", 10},    {"tr_TR", 10}, {"th", 11},
    {"th_TH", 11}, {"pt", 12},    {"pt_BR", 12}, {"pt_PT", 12}, {"ar_IQ", 13}, {"ar_EG", 13},
    {"ar_LY", 13}, {"ar_DZ", 13}, {"ar_MA", 13}, {"ar_JO", 13}, {"ar_LB", 13}, {"ar_KW", 13},
    {"ar_AE", 13}, {"ar_BH", 13}, {"ru", 14},    {"ru_RU", 14}, {"de", 15},    {"de_DE", 15},
    {"de_CH", 15}, {"de_AT", 15}, {"de_LU", 15}, {"de_LI", 15}, {"pl", 16},    {"pl_PL", 16},
    {"ms", 17},    {"ms_MY", 17}, {"ms_BN", 17},
};

// A plain range test, unlike std::tolower, does not depend on the C locale and leaves bytes above
// 127 unchanged.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "de-at.utf8@euro" -> "de_AT": the codeset and modifier dropped, the
// language in lower case, the territory in upper case.
std::string CanonicalLocale(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  std::string canonical;
  bool territory = false;
  for (char c : name) {
    if (c == '_' || c == '-') {
      // The second part counts as the territory whatever it is: "zh-Hans-CN" becomes "zh_HANS",
      // which matches no entry and ends as 0.
      if (territory) break;  // a third part (a script or variant) is not looked at
      territory = true;
      canonical.push_back('_');
      continue;
    }
    canonical.push_back(territory ? AsciiUpper(c) : AsciiLower(c));
  }
  return canonical;
}

}  // namespace

const char* LanguageCodeAt(int index) {
  return index >= 0 && index < kLanguageCount ? LanguageCodes[index] : LanguageCodes[0];
}

int FindLanguageIndex(std::string_view code) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (code == LanguageCodes[i]) return i;
  }
  return -1;
}

int LanguageTypeFromLocaleName(std::string_view localeName) {
  const std::string canonical = CanonicalLocale(localeName);
  for (const LocaleLanguage& entry : kLocaleLanguages) {
    // The whole text must match; an unlisted territory does not fall back to its language, so
    // "de_BE" gives 0 although "de" gives 15.
    if (canonical == entry.locale) return entry.languageType;
  }
  return 0;
}

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The return copies the text into a std::string, so a later change of the environment cannot
    // alter the result.
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

int UserDefaultLanguageType() { return LanguageTypeFromLocaleName(UserLocaleName()); }
