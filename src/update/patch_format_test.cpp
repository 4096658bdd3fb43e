#include "update/patch_format.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/support/patch_builder_for_tests.h"

namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(PatchFormatTest, NumbersReadThe32BitForm) {
  const struct {
    uint32_t low;
    bool negative;
    uint8_t filler;
    int64_t expected;
  } kCases[] = {
      {0, false, 0, 0},
      {1, false, 0, 1},
      {1, true, 0, -1},
      {0x7fffffff, false, 0, 2147483647},
      {0x7fffffff, true, 0, -2147483647},
      // Bit 31 of the magnitude makes the 32-bit value negative.
      {0x80000000u, false, 0, -2147483648LL},
      {0xffffffffu, false, 0, -1},
      // ... and the sign bit negates that again.
      {0xffffffffu, true, 0, 1},
      // The one value whose negation does not fit stays negative.
      {0x80000000u, true, 0, -2147483648LL},
      // Bytes 4 to 6 are not read.
      {5, false, 0xff, 5},
      {5, true, 0x7f, -5},
  };
  for (const auto& c : kCases) {
    const std::string bytes = PatchNumberBytes(c.low, c.negative, c.filler);
    EXPECT_EQ(c.expected, ReadPatchNumber(Bytes(bytes))) << std::hex << c.low << " " << c.negative;
  }
}

TEST(PatchFormatTest, HeaderNeedsMagicLengthAndNonNegativeNumbers) {
  const std::string body(10, 'b');
  const struct {
    std::string patch;
    bool valid;
  } kCases[] = {
      {BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(0), PatchNumber(0), ""), true},
      {BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(0), PatchNumber(0), "").substr(0, 31), false},
      {BuildPatchRaw("BSDIFF40", PatchNumber(0), PatchNumber(0), PatchNumber(0), body), false},
      {BuildPatchRaw("BSDIFN40", PatchNumber(-1), PatchNumber(0), PatchNumber(0), body), false},
      {BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(-1), PatchNumber(0), body), false},
      {BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(0), PatchNumber(-1), body), false},
      {BuildPatchRaw("BSDIFN40", PatchNumberBytes(0x80000000u, false), PatchNumber(0), PatchNumber(0), body),
       false},
  };
  for (const auto& c : kCases) {
    PatchHeader header;
    EXPECT_EQ(c.valid, ReadPatchHeader(Bytes(c.patch), static_cast<int64_t>(c.patch.size()), &header))
        << c.patch.size();
  }
  PatchHeader header;
  const std::string patch =
      BuildPatchRaw("BSDIFN40", PatchNumberBytes(24, false, 0x11), PatchNumber(7), PatchNumber(99), body);
  ASSERT_TRUE(ReadPatchHeader(Bytes(patch), static_cast<int64_t>(patch.size()), &header));
  EXPECT_EQ(24, header.controlLength);
  EXPECT_EQ(7, header.diffLength);
  EXPECT_EQ(99, header.newSize);
}

// The bound counts what the diff reader (to the end) and the extra reader
// (to the end) can hand out; a block start past the end counts as nothing.
TEST(PatchFormatTest, MaxNewSizeCountsWhatBothReadersCanSupply) {
  PatchHeader header;
  header.controlLength = 24;
  header.diffLength = 10;
  EXPECT_EQ(40 + 30, MaxNewSizeOfPatch(header, 32 + 24 + 40));
  EXPECT_EQ(5, MaxNewSizeOfPatch(header, 32 + 24 + 5));
  EXPECT_EQ(0, MaxNewSizeOfPatch(header, 32));
  header.controlLength = 0x7fffffff;
  header.diffLength = 0x7fffffff;
  EXPECT_EQ(0, MaxNewSizeOfPatch(header, 0x7fffffff));
}

}  // namespace
