/*
 * Gathers three facts about the machine through replaceable functions, reduces two of them to
 * checksums and joins everything into one text. BuildDeviceId does the joining for whatever inputs
 * it gets, and SystemDeviceIdInputs supplies the real ones. GetDeviceId keeps its first result,
 * while GetAdapterChecksum lists the interfaces again on each call, so the two can differ after an
 * adapter change.
 */
#include "core/device_id.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// The system's adapter list fits a buffer of 22,528 bytes: 35 records of
// 640 bytes each. A machine with more adapters gives no list.
constexpr size_t kMaxAdapterRecords = 22528 / 640;
constexpr size_t kMaxAddressLength = 8;

std::string SystemComputerName() {
  char buffer[1024] = {};
  // One byte is held back so that the zeroed buffer stays terminated even if a long name is cut.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
  return NetBiosNameFromHostName(buffer);
}

std::array<uint32_t, 4> SystemCpuidLeaf0() {
  std::array<uint32_t, 4> registers = {};
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a = 0, b = 0, c = 0, d = 0;
  // When the leaf is not supported the zeros stay, and the checksum becomes 0.
  if (__get_cpuid_count(0, 0, &a, &b, &c, &d)) registers = {a, b, c, d};
#endif
  return registers;
}

// The hardware addresses of the packet-level interfaces. Loopback
// interfaces are left out: the adapter list the id was defined on holds none.
bool SystemAdapterAddresses(std::vector<std::vector<uint8_t>>* addresses) {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  addresses->clear();
  for (const struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // An interface may come without an address, so the null test has to precede the family test.
    // The family in turn is what makes the cast below valid.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET ||
        (it->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    const auto* link = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
    // The reported length is capped at the array's size, which keeps the copy inside sll_addr.
    size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
    addresses->emplace_back(link->sll_addr, link->sll_addr + length);
  }
  ::freeifaddrs(list);
  return true;
}

}  // namespace

DeviceIdInputs SystemDeviceIdInputs() {
  return {SystemComputerName, SystemCpuidLeaf0, SystemAdapterAddresses};
}

std::string BuildDeviceId(const DeviceIdInputs& inputs) {
  std::string id = inputs.computerName();
  id += std::to_string(ProcessorChecksum(inputs.cpuidLeaf0()));
  std::vector<std::vector<uint8_t>> addresses;
  uint32_t adapters = 0;
  // An unreadable or empty list adds nothing, not even a "0".
  if (inputs.adapterAddresses(&addresses) && AdapterChecksumOf(addresses, &adapters)) {
    id += std::to_string(adapters);
  }
  return id;
}

std::string GetDeviceId() {
  static const std::string id = BuildDeviceId(SystemDeviceIdInputs());
  return id;
}

std::string NetBiosNameFromHostName(const std::string& hostName) {
  // Without a dot, find gives npos and the minimum is 15; substr then stops at the end of a
  // shorter name.
  std::string name = hostName.substr(0, std::min(hostName.find('.'), size_t{15}));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

uint32_t ProcessorChecksum(const std::array<uint32_t, 4>& registers) {
  uint32_t sum = 0;
  // At most 8 * 0xFFFF = 524,280, so the sum cannot overflow.
  for (uint32_t r : registers) sum += (r & 0xFFFF) + (r >> 16);
  return sum;
}

uint16_t AdapterAddressSum(const std::vector<uint8_t>& address) {
  size_t length = std::min(address.size(), kMaxAddressLength);
  uint16_t sum = 0;
  for (size_t i = 0; i < length; i += 2) {
    uint16_t word = address[i];
    // The bytes 00 11 22 33 44 55 give 0x1100 + 0x3322 + 0x5544 = 0x9966.
    if (i + 1 < length) word = static_cast<uint16_t>(word | address[i + 1] << 8);
    sum = static_cast<uint16_t>(sum + word);
  }
  return sum;
}

bool AdapterChecksumOf(const std::vector<std::vector<uint8_t>>& addresses, uint32_t* value) {
  if (addresses.empty() || addresses.size() > kMaxAdapterRecords) return false;
  uint32_t a = AdapterAddressSum(addresses[0]);
  // With one adapter the minimum is 0, so the value is simply that adapter's sum. Ordering by size
  // makes the result the same when the first two adapters swap places.
  uint32_t b = addresses.size() > 1 ? AdapterAddressSum(addresses[1]) : 0;
  *value = std::min(a, b) << 16 | std::max(a, b);
  return true;
}

bool GetAdapterChecksum(uint32_t* value) {
  std::vector<std::vector<uint8_t>> addresses;
  return SystemAdapterAddresses(&addresses) && AdapterChecksumOf(addresses, value);
}
