/*
 * Keeps the language, resource root, channel and image language in one struct behind one mutex.
 * Getters return copies made under the lock, so a caller never holds a reference that a later
 * setter could change. The setters for language, channel and image language store the value first,
 * then pass it to the UI kit.
 */
#include "uikit_ext/ui_settings.h"

#include <mutex>

#include "platform/os/wide_text.h"
#include "platform/ui/ui_environment.h"

namespace {

struct UiSettings {
  std::mutex mutex;
  std::wstring language = L"zh_CN";
  std::wstring resourceRoot = L"resources/";
  std::string channel;
  std::string imageLanguage;
};

// Built on the first call; C++ runs that initialisation once even when two threads arrive
// together.
UiSettings& Settings() {
  static UiSettings settings;
  return settings;
}

}  // namespace

std::wstring CurrentLanguage() {
  std::lock_guard lock(Settings().mutex);
  return Settings().language;
}

void SetCurrentLanguage(const std::wstring& language) {
  {
    // The block ends before the kit is called: std::mutex is not recursive, so a getter reached
    // from there under the lock would deadlock.
    std::lock_guard lock(Settings().mutex);
    Settings().language = language;
  }
  ui::SetCurrentLanguage(language);
}

bool IsLanguageCodeSafe(std::wstring_view code) {
  if (code.empty() || code.size() > 16) return false;
  for (wchar_t c : code) {
    // With ".", "/" and "\" excluded, a code cannot lead out of the "lang/" folder.
    const bool letterOrDigit = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!letterOrDigit && c != L'_') return false;
  }
  return true;
}

std::wstring ResourceRoot() {
  std::lock_guard lock(Settings().mutex);
  return Settings().resourceRoot;
}

void SetResourceRoot(const std::wstring& root) {
  std::lock_guard lock(Settings().mutex);
  Settings().resourceRoot = WithTrailingSeparator(root);
}

std::wstring LanguageFilePath(std::wstring_view code) {
  if (!IsLanguageCodeSafe(code)) return std::wstring();
  return ResourceRoot() + L"lang/" + std::wstring(code) + L".ini";
}

std::string CurrentChannel() {
  std::lock_guard lock(Settings().mutex);
  return Settings().channel;
}

void SetCurrentChannel(const std::string& channel) {
  {
    std::lock_guard lock(Settings().mutex);
    Settings().channel = channel;
  }
  ui::SetCurrentChannel(os::Utf8ToWide(channel));
}

std::string ImageLanguage() {
  std::lock_guard lock(Settings().mutex);
  return Settings().imageLanguage;
}

void SetImageLanguage(const std::string& language) {
  {
    std::lock_guard lock(Settings().mutex);
    Settings().imageLanguage = language;
  }
  ui::SetImageLanguage(os::Utf8ToWide(language));
}

std::wstring WithTrailingSeparator(std::wstring folder) {
  // An empty folder stays empty, since a lone "/" would name the root.
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  return folder;
}
