/*
 * Checks the checksum and name functions on fixed values, then the joined id on fixed inputs, and
 * finally the real machine's id. FixedInputs stands in for the system, so the exact id texts hold
 * on any computer; the last test can compare only calls with each other.
 */
#include "core/device_id.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

using Addresses = std::vector<std::vector<uint8_t>>;

// The lambdas capture copies and so stay valid after the arguments are gone. nullopt plays a list
// that cannot be read, while an empty Addresses is a list that was read and holds nothing.
DeviceIdInputs FixedInputs(std::string name, std::array<uint32_t, 4> cpuid,
                           std::optional<Addresses> adapters) {
  return {[name] { return name; }, [cpuid] { return cpuid; },
          [adapters](Addresses* out) {
            if (!adapters) return false;
            *out = *adapters;
            return true;
          }};
}

// In the five-byte case the total is 0x19A64, and the cast keeps 0x9A64.
TEST(AdapterAddressSum, AddsLittleEndianWords) {
  struct Case {
    std::vector<uint8_t> address;
    uint16_t sum;
  } cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x9966},
      {{0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, static_cast<uint16_t>(0xBBAA + 0xDDCC + 0xEE)},
      {{}, 0},
      {{0x7F}, 0x7F},
      {{0xFF, 0xFF, 0x02, 0x00}, 0x0001},                              // wraps at 65,536
      {{1, 0, 1, 0, 1, 0, 1, 0, 0xFF, 0xFF}, 4},                       // only 8 bytes count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdapterAddressSum(c.address), c.sum) << c.address.size() << " bytes";
  }
}

// The sums 0x9966 and 0x0102 give 0x01029966 = 16947558 in either order.
TEST(AdapterChecksumOf, SmallerSumGoesHigh) {
  const std::vector<uint8_t> sum9966 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::vector<uint8_t> sum0102 = {0x02, 0x01};
  struct Case {
    Addresses addresses;
    uint32_t value;
  } cases[] = {
      {{sum9966}, 39270},
      {{sum9966, sum0102}, 16947558},
      {{sum0102, sum9966}, 16947558},
      {{sum0102, sum9966, {0xFF, 0xFF}}, 16947558},  // only the first two count
      {Addresses(35, sum0102), 0x01020102},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    EXPECT_TRUE(AdapterChecksumOf(c.addresses, &value));
    EXPECT_EQ(value, c.value) << c.addresses.size() << " adapters";
  }
  // No adapter, or more than the list can hold: no value, the output untouched.
  for (const Addresses& addresses : {Addresses{}, Addresses(36, sum0102)}) {
    // A nonzero start value, so that clearing the output would be noticed as well.
    uint32_t value = 7;
    EXPECT_FALSE(AdapterChecksumOf(addresses, &value));
    EXPECT_EQ(value, 7u);
  }
}

TEST(ProcessorChecksum, AddsTheEightHalves) {
  // "GenuineIntel" with highest leaf 0x16.
  std::array<uint32_t, 4> intel = {0x16, 0x756E6547, 0x6C65746E, 0x49656E69};
  EXPECT_EQ(ProcessorChecksum(intel),
            0x16u + 0x6547 + 0x756E + 0x746E + 0x6C65 + 0x6E69 + 0x4965);
  // The total of 524,280 needs more than 16 bits, so a sum kept in 16 bits would fail here.
  EXPECT_EQ(ProcessorChecksum({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}), 8u * 0xFFFF);
}

TEST(BuildDeviceId, JoinsTheParts) {
  // 123456 = 0xE241 + 0xFFFF.
  const std::array<uint32_t, 4> cpuid = {0xE241FFFF, 0, 0, 0};
  ASSERT_EQ(ProcessorChecksum(cpuid), 123456u);
  const Addresses two = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x02, 0x01}};
  // "PC01", "123456" and "16947558" with no separator between them.
  EXPECT_EQ(BuildDeviceId(FixedInputs("PC01", cpuid, two)), "PC0112345616947558");
  EXPECT_EQ(BuildDeviceId(FixedInputs("PC01", cpuid, std::nullopt)), "PC01123456");
  EXPECT_EQ(BuildDeviceId(FixedInputs("PC01", cpuid, Addresses{})), "PC01123456");
  EXPECT_EQ(BuildDeviceId(FixedInputs("", cpuid, std::nullopt)), "123456");
}

TEST(NetBiosNameFromHostName, FirstLabelUpperCaseFifteenCharacters) {
  EXPECT_EQ(NetBiosNameFromHostName("pc01"), "PC01");
  EXPECT_EQ(NetBiosNameFromHostName("build-host.example.org"), "BUILD-HOST");
  EXPECT_EQ(NetBiosNameFromHostName("averyveryverylonghostname"), "AVERYVERYVERYLO");
  EXPECT_EQ(NetBiosNameFromHostName(""), "");
}

TEST(GetDeviceId, IsBuiltOnceFromThisMachine) {
  std::string id = GetDeviceId();
  // Builds the id afresh, so the host name and adapters must stay the same while the test runs.
  EXPECT_EQ(id, BuildDeviceId(SystemDeviceIdInputs()));
  EXPECT_EQ(GetDeviceId(), id);
  std::string name = SystemDeviceIdInputs().computerName();
  EXPECT_LE(name.size(), 15u);
  // rfind from position 0 tests for a prefix; an empty name passes too.
  EXPECT_EQ(id.rfind(name, 0), 0u) << id;
}

}  // namespace
