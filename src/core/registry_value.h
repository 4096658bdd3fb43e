// Makes a registry text value hold a given text, writing only when it does
// not already (the auto-start value, font registrations).
//
//   int r = SetRegistryString(os::kRunKeyWow64, os::kRunKey, L"VHTLauncher", programPath);
//   if (r < 0) { /* could not be written */ }
//
// Keys are under the local-machine hive (platform/os/registry.h). Thread
// rules: no state; callable from any thread.
#pragma once

#include <string>

// Reads `valueName` from `key` (from `fallbackKey` when `key` does not open
// and the fallback is not empty); 0 when it equals `text` exactly, nothing
// written. Otherwise writes it to `key` (to `fallbackKey` when `key` does
// not open for writing and the fallback is not empty): 1 when written, -1
// when it cannot be. A stored value of more than 129 UTF-16 units (260 bytes
// with its NUL) never counts as equal and is written again.
int SetRegistryString(const std::wstring& key, const std::wstring& fallbackKey,
                      const std::wstring& valueName, const std::wstring& text);
