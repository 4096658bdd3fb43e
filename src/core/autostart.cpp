#include "core/autostart.h"

#include <optional>

#include "core/registry_value.h"
#include "platform/os/registry.h"
#include "platform/os/wide_text.h"

bool EnableAutoStart(const std::wstring& programPath) {
  // 0: already in place, 1: written, -1: cannot be written.
  return SetRegistryString(os::kRunKeyWow64, os::kRunKey, kAutoStartValueName, programPath) >= 0;
}

void DisableAutoStart() {
  std::optional<os::RegistryKey> key = os::RegistryKey::Open(os::kRunKeyWow64, os::RegistryAccess::kWrite);
  // Only when the first key does not open is the fallback tried; a value
  // missing from an opened key is not looked for elsewhere.
  if (!key) key = os::RegistryKey::Open(os::kRunKey, os::RegistryAccess::kWrite);
  if (key) key->DeleteValue(os::WideToUtf8(kAutoStartValueName));
}
