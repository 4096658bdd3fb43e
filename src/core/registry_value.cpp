/*
 * Compares the stored text with the wanted one and writes on a difference. Reading and writing
 * each choose between key and fallback on their own, so a key that opens for reading but not for
 * writing is compared while the fallback is written.
 */
#include "core/registry_value.h"

#include <optional>

#include "platform/os/registry.h"
#include "platform/os/wide_text.h"

namespace {

// The read buffer of a value, in bytes: UTF-16 units with their NUL.
constexpr size_t kReadBufferBytes = 260;

size_t Utf16Units(const std::wstring& text) {
  size_t units = 0;
  // Where wchar_t is 32 bits wide, a character above 0xFFFF is one element here but a surrogate
  // pair, two units, in UTF-16.
  for (wchar_t c : text) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
  return units;
}

std::optional<os::RegistryKey> OpenWithFallback(const std::wstring& key,
                                                const std::wstring& fallbackKey,
                                                os::RegistryAccess access) {
  std::optional<os::RegistryKey> opened = os::RegistryKey::Open(key, access);
  if (!opened && !fallbackKey.empty()) opened = os::RegistryKey::Open(fallbackKey, access);
  return opened;
}

}  // namespace

int SetRegistryString(const std::wstring& key, const std::wstring& fallbackKey,
                      const std::wstring& valueName, const std::wstring& text) {
  const std::string name = os::WideToUtf8(valueName);
  std::optional<os::RegistryKey> reader =
      OpenWithFallback(key, fallbackKey, os::RegistryAccess::kRead);
  std::string stored;
  if (reader && reader->ReadText(name, &stored)) {
    std::wstring wide = os::Utf8ToWide(stored);
    // 129 units give (129 + 1) * 2 = 260 and fit; 130 give 262 and are written again.
    if ((Utf16Units(wide) + 1) * 2 <= kReadBufferBytes && wide == text) return 0;
  }
  std::optional<os::RegistryKey> writer =
      OpenWithFallback(key, fallbackKey, os::RegistryAccess::kWrite);
  if (!writer) return -1;
  return writer->WriteText(name, os::WideToUtf8(text)) ? 1 : -1;
}
