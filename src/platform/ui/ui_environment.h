// The kit's copies of the launcher's UI globals that markup attributes
// read: the channel a control's `channel` list is compared with, and the
// languages whose image variants `bkimageadaptlanguage` draws. The
// launcher's settings (uikit_ext/ui_settings) write them as they change.
//
//   ui::SetCurrentChannel(L"VN");
//   ui::SetImageLanguage(L"en");
//   std::wstring lang = ui::ImageVariantLanguage();   // "en"
//
// Thread rules: Runs on thread 0; written before the first window is built
// (the UI language again at a language switch).
#pragma once

#include <string>

namespace ui {

// "AppStore" until set.
void SetCurrentChannel(std::wstring channel);
const std::wstring& GetCurrentChannel();

// "" until set.
void SetImageLanguage(std::wstring language);
const std::wstring& GetImageLanguage();

// The UI language; "zh_CN" until set.
void SetCurrentLanguage(std::wstring language);
const std::wstring& GetCurrentLanguage();

// The language of image variants: the image language, or the UI language
// while that is empty; "" when both are.
const std::wstring& ImageVariantLanguage();

// Back to the values at process start (tests).
void ResetUiEnvironment();

}  // namespace ui
