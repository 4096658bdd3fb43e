// The local-machine registry as the launcher sees it: a few keys served by
// the system, the Run keys served by XDG autostart entries, and every other
// key kept in a small store file of the user's.
//
//   auto key = os::RegistryKey::Open(L"SOFTWARE\\Microsoft\\Cryptography\\",
//                                    os::RegistryAccess::kRead);
//   std::string guid;
//   if (key && key->ReadText("MachineGuid", &guid)) ...
//   auto run = os::RegistryKey::Open(kRunKey, os::RegistryAccess::kWrite);
//   if (run) run->WriteText("VHTLauncher", "/opt/varnholt/launcher.exe");
//
// Key paths are relative to the local-machine hive, "\"-separated; leading
// and trailing separators are ignored and keys and value names compare
// without regard to ASCII case (a Run value's name is its file name, exact).
// What serves which key:
//   - "SOFTWARE\Microsoft\Cryptography": "MachineGuid", /etc/machine-id in
//     the GUID form (8-4-4-4-12 lowercase hex digits). Read-only.
//   - "SOFTWARE\Microsoft\Windows NT\CurrentVersion": the numbers of the
//     kernel release (uname): the first as the 4-byte value
//     "CurrentMajorVersionNumber", the second as "CurrentMinorVersionNumber",
//     the third as the text "CurrentBuild". Read-only.
//   - "HARDWARE\DESCRIPTION\System\CentralProcessor\0": "ProcessorNameString",
//     the first "model name" of /proc/cpuinfo as stored. Read-only.
//   - "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" and its
//     "SOFTWARE\WOW6432Node\..." twin: value <name> is the autostart entry
//     $XDG_CONFIG_HOME/autostart/<name>.desktop, its text the one program
//     path the entry starts (written as the entry's quoted Exec line; read
//     back unquoted). An entry the desktop has turned off (Hidden=true,
//     X-GNOME-Autostart-enabled=false) reads as missing.
//   - any other key: text values in $XDG_CONFIG_HOME/varnholt-launcher/registry
//     ($XDG_CONFIG_HOME defaults to ~/.config); keys exist on demand, as
//     if created when first opened. Files are replaced atomically.
// The store holds text values only; a value is read by the type it has (a
// text read of a 4-byte value fails, and the other way round).
//
// Thread rules: every function may be called from any thread; writes of the
// store are serialised within the process (not between processes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace os {

enum class RegistryAccess { kRead, kWrite };

inline constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunKeyWow64[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

// An opened key. Copyable; holds only the key's path and access.
class RegistryKey {
 public:
  // The key, or nothing when it cannot be opened: an empty path or one
  // holding a control character, or write access to a system-served key.
  static std::optional<RegistryKey> Open(const std::wstring& path, RegistryAccess access);

  // The named text value (UTF-8). False, `text` untouched, when missing.
  bool ReadText(const std::string& name, std::string* text) const;
  // The named 4-byte value. False, `value` untouched, when missing.
  bool ReadDword(const std::string& name, uint32_t* value) const;

  // REQUIRES: opened with write access.
  // Sets the named text value; false when it cannot be stored (for a Run key
  // also a name that is no plain file name or a text with control
  // characters).
  bool WriteText(const std::string& name, const std::string& text) const;
  // Removes the named value; false when it was not there or cannot be removed.
  bool DeleteValue(const std::string& name) const;

 private:
  enum class Kind { kCryptography, kCurrentVersion, kProcessor, kRun, kStore };
  RegistryKey(Kind kind, std::string path, RegistryAccess access)
      : kind_(kind), path_(std::move(path)), access_(access) {}

  Kind kind_;
  std::string path_;  // normalised: no outer separators, ASCII lower case
  RegistryAccess access_;
};

// The sources of the system-served values, as pure functions of the file
// texts they read.

// 32 hex digits (a trailing newline allowed) as "xxxxxxxx-xxxx-xxxx-xxxx-
// xxxxxxxxxxxx" in lower case; nothing for any other text.
std::optional<std::string> MachineGuidFromMachineId(const std::string& machineId);

// The value after the first "model name" line's ":" and one blank; nothing
// when no such line exists.
std::optional<std::string> CpuNameFromCpuinfo(const std::string& cpuinfo);

// The leading dot-separated numbers of a kernel release ("6.1.0-18-amd64"
// gives 6, 1 and "0"). A number that is absent or above 2^32-1 stays unset.
struct KernelVersion {
  std::optional<uint32_t> major;
  std::optional<uint32_t> minor;
  std::optional<std::string> build;
};
KernelVersion KernelVersionFromRelease(const std::string& release);

}  // namespace os
