/*
 * Holds three process-wide strings in one lazily built object, which the setters replace on thread
 * 0 and the getters expose by reference. A caller that keeps such a reference sees later changes,
 * so copy the string to keep a value.
 */
#include "platform/ui/ui_environment.h"

#include "platform/base/thread_check.h"

#include <utility>

namespace ui {

namespace {

// These initialisers are also the values that ResetUiEnvironment restores.
struct Environment {
  std::wstring channel = L"AppStore";
  std::wstring imageLanguage;
  std::wstring currentLanguage = L"zh_CN";
};

Environment& Env() {
  static Environment env;
  return env;
}

}  // namespace

void SetCurrentChannel(std::wstring channel) {
  NBASE_CHECK_THREAD(0);
  Env().channel = std::move(channel);
}
const std::wstring& GetCurrentChannel() { return Env().channel; }

void SetImageLanguage(std::wstring language) {
  NBASE_CHECK_THREAD(0);
  Env().imageLanguage = std::move(language);
}
const std::wstring& GetImageLanguage() { return Env().imageLanguage; }

void SetCurrentLanguage(std::wstring language) {
  NBASE_CHECK_THREAD(0);
  Env().currentLanguage = std::move(language);
}
const std::wstring& GetCurrentLanguage() { return Env().currentLanguage; }

const std::wstring& ImageVariantLanguage() {
  return Env().imageLanguage.empty() ? Env().currentLanguage : Env().imageLanguage;
}

void ResetUiEnvironment() {
  NBASE_CHECK_THREAD(0);
  // Assigns over the existing object, so references handed out earlier stay valid and now read the
  // defaults.
  Env() = Environment{
}; }

}  // namespace ui
