/*
 * Runs PatchBlockStream on random patch bytes in a scratch folder, with pieces of 64 to 1000 bytes
 * so that small copies already cross piece borders. Copied bytes are compared with Expected, a
 * plain byte loop that knows nothing of pieces, or with bytes cut from the inputs; the failure
 * table checks return codes. The piece size a test sets and the size of its buffers must agree,
 * since WriteBlock checks a count against the piece size and cannot see how large the buffers are.
 */
#include "update/patch_block_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"
#include "update/patch_cancel_flag.h"

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The rule of the format, byte by byte: new byte i is block byte i plus the
// old byte at oldPosition + i where that lies inside the old file.
std::string Expected(const std::string& block, const std::string& old, int64_t oldPosition) {
  std::string out = block;
  for (int64_t i = 0; i < static_cast<int64_t>(out.size()); ++i) {
    const int64_t p = oldPosition + i;
    if (p >= 0 && p < static_cast<int64_t>(old.size())) {
      // Both bytes are taken as unsigned and the sum is cut to eight bits: 0xf0 plus 0x20 gives
      // 0x10.
      out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) + static_cast<uint8_t>(old[p]));
    }
  }
  return out;
}

class PatchBlockStreamTest : public ::testing::Test {
 protected:
  // The cancel flag is shared by the whole process, so a test that sets it must not leave it set
  // for the next.
  void SetUp() override { PatchCancelFlag = false; }
  void TearDown() override { PatchCancelFlag = false; }

  // Each call opens the file anew, so every descriptor starts at position 0 with an offset of its
  // own. The fixture's destructor closes them, also after a failed expectation.
  int Open(const std::string& name, int flags) {
    const int fd = ::open(scratch_.Path(name).c_str(), flags | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << name;
    fds_.push_back(fd);
    return fd;
  }
  ~PatchBlockStreamTest() override {
    for (int fd : fds_) ::close(fd);
  }

  ScratchFolder scratch_;
  std::vector<int> fds_;
};

TEST_F(PatchBlockStreamTest, CopiesAddOldBytesWhereTheyMeetTheBlock) {
  constexpr int64_t kPiece = 1000;
  ScopedPatchPieceSizeForTesting piece(kPiece);
  const std::string old = RandomBytes(5000, 1);
  WriteFileForTest(scratch_.Path("old"), old);
  const std::string patch = RandomBytes(20000, 2);
  // With pieces of 1000, counts 999, 1000 and 1001 give only a rest, only a full piece, and a
  // piece with a rest of one byte. Count 3000 at -1200 meets no old bytes in its first piece, 800
  // in its second, after 200 unchanged ones, and 1000 in its third, read on from where the second
  // stopped. The last case starts at 8000000000, past what 32 bits hold.
  const struct {
    int64_t start;  // where the block starts in the patch
    int64_t count;
    int64_t oldPosition;
  } kCases[] = {
      {0, 0, 0},           {0, 999, 0},     {10, 1000, 0},   {10, 1001, 0},      {5, 4500, 300},
      {0, 3000, -1200},    {0, 2500, -2500}, {0, 800, -5000}, {100, 2000, 4000}, {100, 2000, 5000},
      {100, 1500, 9999999}, {0, 12000, -3000}, {7, 1000, 4000}, {0, 6000, 2000000000LL * 4},
  };
  std::vector<uint8_t> newBuffer(kPiece), oldBuffer(kPiece);
  for (const auto& c : kCases) {
    const int oldFd = Open("old", O_RDONLY);
    // The name takes the number of descriptors held before this one is added, so below it is the
    // size less one.
    const int newFd = Open("new" + std::to_string(fds_.size()), O_RDWR | O_CREAT | O_TRUNC);
    PatchBlockStream reader(Bytes(patch), static_cast<int64_t>(patch.size()), c.start);
    EXPECT_EQ(c.count, reader.CopyBlocks(c.count, newFd, 0, oldFd, static_cast<int64_t>(old.size()),
                                          c.oldPosition, newBuffer.data(), oldBuffer.data()))
        << c.count << " at " << c.oldPosition;
    EXPECT_EQ(c.start + c.count, reader.position());
    const std::string written = ReadFileForTest(scratch_.Path("new" + std::to_string(fds_.size() - 1)));
    EXPECT_TRUE(written == Expected(patch.substr(c.start, c.count), old, c.oldPosition))
        << c.count << " at " << c.oldPosition;
  }
}

// Without an old file the block bytes are written unchanged, at the given
// new position.
TEST_F(PatchBlockStreamTest, ExtraCopyWritesAtTheNewPosition) {
  ScopedPatchPieceSizeForTesting piece(64);
  const std::string patch = RandomBytes(300, 3);
  const int newFd = Open("new", O_RDWR | O_CREAT | O_TRUNC);
  ASSERT_EQ(10, ::write(newFd, "0123456789", 10));
  std::vector<uint8_t> newBuffer(64);
  PatchBlockStream reader(Bytes(patch), 300, 50);
  // Three full pieces of 64 and a rest of 8. The earlier write left the file at 10, so the copy
  // must move back to 4 to keep just the first four digits.
  EXPECT_EQ(200, reader.CopyBlocks(200, newFd, 4, kNoPatchFile, 0, 0, newBuffer.data(), nullptr));
  EXPECT_EQ("0123" + patch.substr(50, 200), ReadFileForTest(scratch_.Path("new")));
}

TEST_F(PatchBlockStreamTest, FailuresOfAPiece) {
  ScopedPatchPieceSizeForTesting piece(100);
  const std::string old = RandomBytes(500, 4);
  WriteFileForTest(scratch_.Path("old"), old);
  const std::string patch = RandomBytes(1000, 5);
  std::vector<uint8_t> newBuffer(100), oldBuffer(100);
  // WriteBlock tells the causes apart; CopyBlocks only says whether a full piece (-1) or the rest
  // (-2) failed. The long copy starts at old position 400: with a stated size of 700 its first
  // piece reads the last 100 of the 500 real bytes and its second finds none, which gives -1. With
  // a stated size of 20 nothing is read at 400, and the copy succeeds.
  const struct {
    const char* name;
    int64_t patchLength;
    int oldFlags;
    int64_t oldSize;
    int newFlags;
    int64_t writeBlock;  // WriteBlock of 80 bytes at old position 0
    int64_t fullPiece;   // CopyBlocks of 250 failing in a full piece...
    int64_t rest;        // ... or of 50 bytes, only a rest
  } kCases[] = {
      {"reader ends", 40, O_RDONLY, 500, O_RDWR, -1, -1, -2},
      {"old file unreadable", 1000, O_WRONLY, 500, O_RDWR, -2, -1, -2},
      {"old bytes past the given size are not read", 1000, O_RDONLY, 20, O_RDWR, 80, 250, 50},
      {"old file ends early", 1000, O_RDONLY, 700, O_RDWR, 80, -1, 50},
      {"new file read-only", 1000, O_RDONLY, 500, O_RDONLY, -4, -1, -2},
  };
  for (const auto& c : kCases) {
    PatchBlockStream block(Bytes(patch), c.patchLength, 0);
    EXPECT_EQ(c.writeBlock, block.WriteBlock(80, Open("new", c.newFlags | O_CREAT), Open("old", c.oldFlags), 0,
                                             c.oldSize, newBuffer.data(), oldBuffer.data()))
        << c.name;
    PatchBlockStream full(Bytes(patch), c.patchLength, 0);
    EXPECT_EQ(c.fullPiece, full.CopyBlocks(250, Open("new", c.newFlags | O_CREAT), 0, Open("old", c.oldFlags),
                                           c.oldSize, 400, newBuffer.data(), oldBuffer.data()))
        << c.name;
    PatchBlockStream rest(Bytes(patch), c.patchLength, 0);
    EXPECT_EQ(c.rest, rest.CopyBlocks(50, Open("new", c.newFlags | O_CREAT), 0, Open("old", c.oldFlags),
                                      c.oldSize, 0, newBuffer.data(), oldBuffer.data()))
        << c.name;
  }
}

TEST_F(PatchBlockStreamTest, WriteBlockReadsTheOldFileFromItsPosition) {
  ScopedPatchPieceSizeForTesting piece(100);
  const std::string old = RandomBytes(500, 6);
  WriteFileForTest(scratch_.Path("old"), old);
  // With a patch of zeros the output is the old bytes themselves.
  const std::string patch(100, '\0');
  const int oldFd = Open("old", O_RDONLY);
  ASSERT_EQ(0, ::lseek(oldFd, 0, SEEK_SET));
  const int newFd = Open("new", O_RDWR | O_CREAT | O_TRUNC);
  std::vector<uint8_t> newBuffer(100), oldBuffer(100);
  PatchBlockStream block(Bytes(patch), 100, 0);
  // Old position -30: the first 30 bytes meet nothing, the rest meet the
  // old file's first 70 bytes, read from where the file stands.
  EXPECT_EQ(100, block.WriteBlock(100, newFd, oldFd, -30, 500, newBuffer.data(), oldBuffer.data()));
  EXPECT_EQ(std::string(30, '\0') + old.substr(0, 70), ReadFileForTest(scratch_.Path("new")));
  EXPECT_EQ(70, ::lseek(oldFd, 0, SEEK_CUR));
  // A piece larger than the buffers is refused.
  PatchBlockStream large(Bytes(patch), 100, 0);
  EXPECT_EQ(-1, large.WriteBlock(101, newFd, oldFd, 0, 500, newBuffer.data(), oldBuffer.data()));
}

// An empty copy asks nothing of the files: descriptors that would fail any
// system call (none is open under these numbers) still give 0, and the
// reader stays where it was.
TEST_F(PatchBlockStreamTest, AnEmptyCopyTouchesNoFile) {
  const std::string patch = RandomBytes(10, 3);
  std::vector<uint8_t> newBuffer(16), oldBuffer(16);
  constexpr int kClosed = 1 << 20;
  PatchBlockStream reader(Bytes(patch), 10, 4);
  // The new position 5 is not negative, so without the early return for 0 the first step would be
  // a failing seek and -1.
  EXPECT_EQ(0, reader.CopyBlocks(0, kClosed, 5, kClosed + 1, 10, 3, newBuffer.data(), oldBuffer.data()));
  EXPECT_EQ(0, reader.CopyBlocks(0, kClosed, 5, kNoPatchFile, 0, 0, newBuffer.data(), nullptr));
  EXPECT_EQ(4, reader.position());
}

TEST_F(PatchBlockStreamTest, CancelStopsAfterTheCurrentFullPiece) {
  ScopedPatchPieceSizeForTesting piece(100);
  const std::string patch = RandomBytes(1000, 7);
  std::vector<uint8_t> newBuffer(100);
  PatchCancelFlag = true;
  const int newFd = Open("new", O_RDWR | O_CREAT | O_TRUNC);
  PatchBlockStream reader(Bytes(patch), 1000, 0);
  // The flag is looked at only after a full piece, so 100 of the 450 bytes are written although it
  // was set beforehand.
  EXPECT_EQ(-1, reader.CopyBlocks(450, newFd, 0, kNoPatchFile, 0, 0, newBuffer.data(), nullptr));
  EXPECT_EQ(patch.substr(0, 100), ReadFileForTest(scratch_.Path("new")));
  // A copy shorter than a piece has no full piece to stop after.
  PatchBlockStream shortCopy(Bytes(patch), 1000, 0);
  EXPECT_EQ(99, shortCopy.CopyBlocks(99, newFd, 0, kNoPatchFile, 0, 0, newBuffer.data(), nullptr));
}

}  // namespace
