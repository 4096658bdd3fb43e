// The launcher's process-wide UI settings that the skins and the string
// table depend on: the UI language (`CurrentLanguage`, which names the
// language file), the channel the skins' "channel" filter compares with,
// the language whose image variants the skins draw, and the resource root
// the language files lie under.
//
//   SetCurrentLanguage(L"vi");                 // before a skin reload
//   std::wstring file = LanguageFilePath(CurrentLanguage());   // "resources/lang/vi.ini"
//
// Each setter also hands the value to the UI kit's copy (ui_environment),
// which the skins' `channel` and `bkimageadaptlanguage` read.
//
// Thread rules: written on thread 0 (start-up, language switch); read from
// any thread (the reports on thread 1 read the language). One lock guards
// all of them.
#pragma once

#include <string>
#include <string_view>

// "zh_CN" until the UI start-up sets it.
std::wstring CurrentLanguage();
void SetCurrentLanguage(const std::wstring& language);

// True for a code of letters, digits and "_" only, at most 16 characters:
// the only codes that may name a language file.
bool IsLanguageCodeSafe(std::wstring_view code);

// The folder the skin and the language files lie under, ending in "/":
// "resources/" unless the start-up was given another.
std::wstring ResourceRoot();
void SetResourceRoot(const std::wstring& root);

// The language file of `code` under the resource root ("resources/lang/"
// + code + ".ini"); "" when the code is not safe.
std::wstring LanguageFilePath(std::wstring_view code);

// The channel of this edition ("VN"), as the skins' "channel" attribute
// names it; "" until set.
std::string CurrentChannel();
void SetCurrentChannel(const std::string& channel);

// The language whose image variants the skins draw; "" until set.
std::string ImageLanguage();
void SetImageLanguage(const std::string& language);

// `folder` with "/" appended unless it is empty or already ends in "/" or
// "\".
std::wstring WithTrailingSeparator(std::wstring folder);
