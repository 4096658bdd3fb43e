/*
 * Turns the clock and registry values into short texts. Both date functions share one formatter,
 * which works on a given moment. The version and processor texts are put together from two
 * registry readers that open their key anew on each call and answer a failure with a fixed text.
 */
#include "core/system_info.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/os/registry.h"

namespace {

// The read buffer of a text value, in bytes, its NUL included.
constexpr size_t kTextValueBuffer = 260;

}  // namespace

bool FormatDateTime(std::string* date, std::string* time) {
  FormatDateTimeAt(std::time(nullptr), date, time);
  return true;
}

bool FormatDateTimeAt(std::time_t when, std::string* date, std::string* time) {
  std::tm utc;
  // gmtime_r fills the caller's own struct, so no static buffer is shared between threads.
  if (gmtime_r(&when, &utc) == nullptr) return false;
  char buffer[64];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 2 give "2024-03".
  std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  *date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  *time = buffer;
  return true;
}

std::string ReadRegistryString(const std::wstring& key, const std::string& valueName) {
  std::optional<os::RegistryKey> opened = os::RegistryKey::Open(key, os::RegistryAccess::kRead);
  std::string text;
  // The + 1 is the NUL: 259 bytes just fit, 260 give "".
  if (!opened || !opened->ReadText(valueName, &text) || text.size() + 1 > kTextValueBuffer) {
    return "";
  }
  // Without a NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

std::string ReadRegistryDwordText(const std::wstring& key, const std::string& valueName) {
  std::optional<os::RegistryKey> opened = os::RegistryKey::Open(key, os::RegistryAccess::kRead);
  uint32_t value = 0;
  if (!opened || !opened->ReadDword(valueName, &value)) return "0";
  return std::to_string(value);
}

std::string GetWindowsVersion() {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
  return ReadRegistryDwordText(key, "CurrentMajorVersionNumber") + "." +
         ReadRegistryDwordText(key, "CurrentMinorVersionNumber") + "." +
         ReadRegistryString(key, "CurrentBuild");
}

std::string GetCpuName() {
  return ReadRegistryString(L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\",
                            "ProcessorNameString");
}
