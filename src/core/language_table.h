// The launcher's languages: the 18 language codes the settings index
// (`languageType`), the text ids that name them in the settings window, and
// the choice of a first-run language from the user's locale.
//
//   std::string code = LanguageCodeAt(settings.languageType);   // "en" when out of range
//   int index = FindLanguageIndex("zh_TW");                     // 4
//   int first = LanguageTypeFromLocaleName("de_AT.UTF-8");      // 15
//   int mine = UserDefaultLanguageType();                       // from LC_ALL/LC_MESSAGES/LANG
//
// A code is also the name of the language file in the skin archive's folder
// "lang" without ".ini". Index 2 ("ja") stays in the tables, although the
// start replaces it by 5 ("vi").
//
// Thread rules: the tables are constants and the functions keep no state;
// callable from any thread (UserDefaultLanguageType reads the environment,
// which nothing changes once the threads run).
#pragma once

#include <string>
#include <string_view>

inline constexpr int kLanguageCount = 18;

// Index = `languageType`.
inline constexpr const char* LanguageCodes[kLanguageCount] = {
    "en", "zh_CN", "ja", "ko", "zh_TW", "vi", "fr", "id", "it",
    "es", "tr",    "th", "pt_BR", "ar", "ru", "de", "pl", "ms",
};

// The text id naming each language in the settings window, by the same index.
inline constexpr const char* LanguageNameIds[kLanguageCount] = {
    "STRING_LANG_ENGLAND",    "STRING_LANG_CHINA",      "STRING_LANG_JAPANESE",
    "STRING_LANG_KOREAN",     "STRING_LANG_TAIWAN",     "STRING_LANG_VIETNAMESE",
    "STRING_LANG_FRENCH",     "STRING_LANG_INDONESIAN", "STRING_LANG_ITALIAN",
    "STRING_LANG_SPAISH",     "STRING_LANG_TURKIC",     "STRING_LANG_THAI",
    "STRING_LANG_PORTGUESE",  "STRING_LANG_ARABIC",     "STRING_LANG_RUSSIAN",
    "STRING_LANG_GERMAN",     "STRING_LANG_POLISH",     "STRING_LANG_MALAY",
};

// LanguageCodes[index]; LanguageCodes[0] ("en") for an index outside 0..17.
const char* LanguageCodeAt(int index);

// The index whose code equals `code` exactly (case-sensitive), searched
// from 0 to 17; -1 when the code is not in the table.
int FindLanguageIndex(std::string_view code);

// The language of a POSIX locale name ("language[_TERRITORY][.codeset]
// [@modifier]", "-" also accepted between language and territory, letter
// case ignored): the language whose list of locales holds the name's
// language and territory; a name without a territory stands for the
// language's default locale (de -> de_DE, zh -> zh_CN, pt -> pt_BR,
// ar -> ar_SA). Every other locale, "C" and "POSIX" included, gives 0
// ("en"). The lists:
//   zh_CN -> 1; ja_JP -> 2; ko_KR -> 3; zh_TW, zh_HK, zh_SG, zh_MO -> 4;
//   vi_VN -> 5; fr_FR -> 6; id_ID -> 7; it_IT, it_CH -> 8;
//   es_ES, es_MX, es_GT, es_CR, es_PA, es_DO, es_VE, es_CO, es_PE, es_AR,
//   es_EC, es_CL, es_UY, es_PY, es_BO, es_SV, es_HN, es_NI, es_PR -> 9;
//   tr_TR -> 10; th_TH -> 11; pt_BR, pt_PT -> 12;
//   ar_IQ, ar_EG, ar_LY, ar_DZ, ar_MA, ar_JO, ar_LB, ar_KW, ar_AE, ar_BH -> 13
//   (ar_SA, ar_TN, ar_OM, ar_YE, ar_SY, ar_QA give 0); ru_RU -> 14;
//   de_DE, de_CH, de_AT, de_LU, de_LI -> 15; pl_PL -> 16; ms_MY, ms_BN -> 17.
int LanguageTypeFromLocaleName(std::string_view localeName);

// The user's locale name for messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, as the C library picks it; "" when none is set.
std::string UserLocaleName();

// LanguageTypeFromLocaleName(UserLocaleName()).
int UserDefaultLanguageType();
