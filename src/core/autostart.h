// The launcher's start with the desktop session: the value "VHTLauncher"
// under the Run keys, which the platform layer keeps as an XDG autostart
// entry whose Exec line starts the program (quoted, no arguments).
//
//   if (!EnableAutoStart(GetModuleFilePathW())) settings.automaticStart = false;
//   DisableAutoStart();
//
// Thread rules: no state; callable from any thread (the settings window
// calls it on thread 0).
#pragma once

#include <string>

// The value name under the Run keys.
inline constexpr wchar_t kAutoStartValueName[] = L"VHTLauncher";

// Makes the value hold `programPath` (the program's full path, as it is):
// nothing is written when it already does. True when the value is in place
// afterwards (it was, or it was written); false when it cannot be written.
bool EnableAutoStart(const std::wstring& programPath);

// Removes the value: from the 32-bit-view Run key when that key opens for
// writing, else from the plain Run key. Failures are ignored.
void DisableAutoStart();
