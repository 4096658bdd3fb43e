// Real patches: pairs of files made here, diffed by the public bsdiff tool,
// converted to the launcher's container by testing/bsdiff_to_container.py
// and applied by both appliers. The public bspatch applies the original
// patch as the reference.
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/patch_block_stream.h"
#include "update/patch_format.h"
#include "update/patch_memory_applier.h"
#include "update/patch_stream_applier.h"

namespace {

std::string RandomBytes(std::mt19937& random, size_t count) {
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

size_t Between(std::mt19937& random, size_t lo, size_t hi) { return lo + random() % (hi - lo + 1); }

// The new version of `old`: its blocks in a partly shuffled order (moved
// blocks), some left out (deletions), new bytes between them (insertions),
// and scattered single-byte changes inside the kept blocks.
std::string EditedCopy(const std::string& old, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> blocks;
  for (size_t at = 0; at < old.size();) {
    const size_t length = std::min(old.size() - at, Between(random, 20000, 250000));
    blocks.push_back(old.substr(at, length));
    at += length;
  }
  for (size_t i = 0; i + 3 < blocks.size(); i += 4) std::swap(blocks[i], blocks[i + 3]);
  std::string edited;
  for (std::string& block : blocks) {
    if (random() % 7 == 0) continue;
    for (size_t at = Between(random, 0, 2000); at < block.size(); at += Between(random, 500, 4000)) {
      block[at] = static_cast<char>(block[at] + 1 + random() % 50);
    }
    edited += block;
    if (random() % 2 == 0) edited += RandomBytes(random, Between(random, 1, 6000));
  }
  return edited;
}

// Negative old-position moves in the converted patch, counted from its
// control triples.
int NegativeMoves(const std::string& container) {
  const uint32_t unpacked = static_cast<uint8_t>(container[0]) | static_cast<uint8_t>(container[1]) << 8 |
                            static_cast<uint8_t>(container[2]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(container[3])) << 24;
  std::string patch(unpacked, '\0');
  uLongf size = unpacked;
  EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(patch.data()), &size,
                             reinterpret_cast<const Bytef*>(container.data()) + 8, container.size() - 8));
  const auto* bytes = reinterpret_cast<const uint8_t*>(patch.data());
  const int64_t controlLength = ReadPatchNumber(bytes + 8);
  int negative = 0;
  for (int64_t at = 32; at + 24 <= 32 + controlLength; at += 24) negative += ReadPatchNumber(bytes + at + 16) < 0;
  return negative;
}

class PatchBsdiffTest : public ::testing::Test {
 protected:
  // Makes the patch with bsdiff, the container with the converter and the
  // reference new file with bspatch; checks each applier against both.
  void CheckPair(const std::string& name, const std::string& old, const std::string& wanted, int minNegative) {
    SCOPED_TRACE(name);
    const std::string oldPath = scratch_.Path(name + ".old");
    const std::string newPath = scratch_.Path(name + ".new");
    const std::string bsdiffPath = scratch_.Path(name + ".bsdiff");
    const std::string containerPath = scratch_.Path(name + ".patch");
    const std::string referencePath = scratch_.Path(name + ".bspatch");
    WriteFileForTest(oldPath, old);
    WriteFileForTest(newPath, wanted);
    ASSERT_EQ(0, RunProgramForTest({"bsdiff", oldPath, newPath, bsdiffPath}));
    ASSERT_EQ(0, RunProgramForTest({"python3", std::string(LAUNCHER_SOURCE_DIR) + "/testing/bsdiff_to_container.py",
                                    bsdiffPath, containerPath}));
    ASSERT_EQ(0, RunProgramForTest({"bspatch", oldPath, referencePath, bsdiffPath}));
    const std::string reference = ReadFileForTest(referencePath);
    ASSERT_TRUE(reference == wanted) << "bspatch itself disagrees";
    EXPECT_GE(NegativeMoves(ReadFileForTest(containerPath)), minNegative);

    int error = -1;
    EXPECT_EQ(kPatchApplied, ApplyPatchFile(oldPath, scratch_.Path(name + ".streamed"), containerPath, &error));
    EXPECT_EQ(0, error);
    EXPECT_TRUE(reference == ReadFileForTest(scratch_.Path(name + ".streamed"))) << "streaming applier";
    {
      // Pieces of 64 KiB, so that copies span many pieces.
      ScopedPatchPieceSizeForTesting piece(65536);
      EXPECT_EQ(kPatchApplied, ApplyPatchFile(oldPath, scratch_.Path(name + ".pieces"), containerPath, &error));
      EXPECT_TRUE(reference == ReadFileForTest(scratch_.Path(name + ".pieces"))) << "streaming applier, pieces";
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ApplyPatchWhole(oldPath, scratch_.Path(name + ".whole"), containerPath));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(reference == ReadFileForTest(scratch_.Path(name + ".whole"))) << "whole-file applier";
  }

  ScratchFolder scratch_;
};

TEST_F(PatchBsdiffTest, EditedFiles) {
  std::mt19937 random(1);
  const std::string old = RandomBytes(random, 3 * 1024 * 1024 + 17);
  CheckPair("edited", old, EditedCopy(old, 2), 1);
}

TEST_F(PatchBsdiffTest, SmallAndDegeneratePairs) {
  std::mt19937 random(3);
  const std::string a = RandomBytes(random, 200000);
  const std::string b = RandomBytes(random, 150000);
  CheckPair("unrelated", a, b, 0);
  CheckPair("identical", a, a, 0);
  CheckPair("from one byte", "x", b, 0);
  CheckPair("to one byte", a, "y", 0);
  CheckPair("grown", a, a + b, 0);
  CheckPair("shrunk", a, a.substr(50000, 100000), 0);
}

}  // namespace
