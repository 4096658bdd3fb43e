// The short text that identifies this machine to the directory service and
// the tracking endpoint: the computer name, the processor checksum and, when
// the adapter list can be read, the adapter checksum, all run together.
//
//   std::string id = GetDeviceId();          // e.g. "PC0112345616947558"
//   uint32_t sum;
//   if (GetAdapterChecksum(&sum)) ...        // from the first two adapters
//
//   DeviceIdInputs inputs = SystemDeviceIdInputs();
//   inputs.computerName = [] { return std::string("PC01"); };
//   BuildDeviceId(inputs);                   // the same build, other inputs
//
// Thread rules: every function may be called from any thread. GetDeviceId
// builds the id on its first call (a function-local static) and keeps it for
// the life of the process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the three parts of the id come from.
struct DeviceIdInputs {
  // The computer name, at most 15 characters; empty when it cannot be had.
  std::function<std::string()> computerName;
  // EAX, EBX, ECX and EDX of CPUID leaf 0, sub-leaf 0.
  std::function<std::array<uint32_t, 4>()> cpuidLeaf0;
  // The hardware address of every adapter, in the order the system lists
  // them; false when the list cannot be had.
  std::function<bool(std::vector<std::vector<uint8_t>>*)> adapterAddresses;
};

// The system's inputs: the host name as a NetBIOS name, the processor's
// CPUID (zeros where there is no CPUID), and the hardware addresses of the
// network interfaces other than loopback ones.
DeviceIdInputs SystemDeviceIdInputs();

// Computer name, then the processor checksum in decimal, then the adapter
// checksum in decimal when the adapters give one.
std::string BuildDeviceId(const DeviceIdInputs& inputs);

// The id built from SystemDeviceIdInputs() on the first call; a copy.
std::string GetDeviceId();

// The host name up to its first ".", at most 15 characters, ASCII upper case.
std::string NetBiosNameFromHostName(const std::string& hostName);

// The sum of the eight 16-bit halves of the four registers, modulo 2^32.
uint32_t ProcessorChecksum(const std::array<uint32_t, 4>& registers);

// The 16-bit sum of an adapter's hardware address (at most its first 8
// bytes) taken as little-endian words, an odd last byte by itself.
uint16_t AdapterAddressSum(const std::vector<uint8_t>& address);

// From the first two addresses a and b (b is 0 when there is one):
// min(a, b) << 16 | max(a, b). False, `value` untouched, when there is no
// address or more than the 35 adapter records the system's list may hold.
bool AdapterChecksumOf(const std::vector<std::vector<uint8_t>>& addresses, uint32_t* value);

// AdapterChecksumOf the system's adapters.
bool GetAdapterChecksum(uint32_t* value);
