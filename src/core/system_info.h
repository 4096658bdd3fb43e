// What the event reports say about the machine: the UTC date and time, the
// Windows version, the processor name, and the small registry readers they
// use (the machine GUID is "MachineGuid" of "SOFTWARE\Microsoft\Cryptography\").
//
//   std::string date, time;
//   FormatDateTime(&date, &time);   // "2024-03-05", "00:00:01"
//   std::string guid = ReadRegistryString(L"SOFTWARE\\Microsoft\\Cryptography\\", "MachineGuid");
//   GetWindowsVersion();            // "6.1.0"
//
// Keys are under the local-machine hive (platform/os/registry.h says what
// serves them). Thread rules: no state; callable from any thread.
#pragma once

#include <ctime>
#include <string>

// The current UTC date as "%4d-%02d-%02d" and time as "%02d:%02d:%02d".
// Returns true.
bool FormatDateTime(std::string* date, std::string* time);
// The same for the moment `when`; false, outputs untouched, when the moment
// has no calendar date.
bool FormatDateTimeAt(std::time_t when, std::string* date, std::string* time);

// The text value `valueName` of `key`, up to its first NUL; empty when the
// key or value cannot be read or the value with its NUL needs more than 260
// bytes.
std::string ReadRegistryString(const std::wstring& key, const std::string& valueName);

// The 4-byte value `valueName` of `key` in decimal; "0" when it cannot be read.
std::string ReadRegistryDwordText(const std::wstring& key, const std::string& valueName);

// "<CurrentMajorVersionNumber>.<CurrentMinorVersionNumber>.<CurrentBuild>"
// of "SOFTWARE\Microsoft\Windows NT\CurrentVersion\"; "0.0." in front when
// the numbers are missing.
std::string GetWindowsVersion();

// "ProcessorNameString" of "HARDWARE\DESCRIPTION\System\CentralProcessor\0\",
// blanks included.
std::string GetCpuName();
