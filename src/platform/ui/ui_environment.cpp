#include "platform/ui/ui_environment.h"

#include "platform/base/thread_check.h"

#include <utility>

namespace ui {

namespace {

struct Environment {
  std::wstring channel = L"AppStore";
  std::wstring image_language;
  std::wstring current_language = L"zh_CN";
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
  Env().image_language = std::move(language);
}
const std::wstring& GetImageLanguage() { return Env().image_language; }

void SetCurrentLanguage(std::wstring language) {
  NBASE_CHECK_THREAD(0);
  Env().current_language = std::move(language);
}
const std::wstring& GetCurrentLanguage() { return Env().current_language; }

const std::wstring& ImageVariantLanguage() {
  return Env().image_language.empty() ? Env().current_language : Env().image_language;
}

void ResetUiEnvironment() {
  NBASE_CHECK_THREAD(0);
  Env() = Environment{
}; }

}  // namespace ui
