/*
 * Checks ReadPatchContainer on well-formed, damaged and oversized containers, on failing reads and
 * on failing allocations. Most cases go through a scratch file: ReadContainerBytes writes it,
 * ReadContainerFile reads it back and gathers result, error and patch in an Outcome. The error
 * starts at a marker value, so a case can tell an error that was set from one left alone. Read
 * errors use a socket or a write-only descriptor instead, since an ordinary file does not produce
 * them on demand.
 */
#include "update/patch_container.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/patch_allocation.h"

namespace {

constexpr int kUntouched = 12345;  // an error value the reader must leave alone

struct Outcome {
  int32_t result;
  int error;
  std::string patch;
};

// Besides gathering the outcome, this checks the failure contract for each container passed
// through it: a null patch and a length of 0.
Outcome ReadContainerFile(const std::string& path) {
  Outcome outcome{0, kUntouched, ""};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  std::unique_ptr<uint8_t[]> patch;
  // Starts at -1, so that the length check below passes only if the reader itself stored the 0.
  int64_t length = -1;
  outcome.result = ReadPatchContainer(fd, &patch, &length, &outcome.error);
  ::close(fd);
  if (outcome.result == kPatchContainerRead) {
    outcome.patch.assign(reinterpret_cast<const char*>(patch.get()), static_cast<size_t>(length));
  } else {
    EXPECT_EQ(nullptr, patch.get());
    EXPECT_EQ(0, length);
  }
  return outcome;
}

// Each call uses the same path, so a container has to be read before the next one is written.
Outcome ReadContainerBytes(const ScratchFolder& scratch, const std::string& bytes) {
  const std::string path = scratch.Path("container.patch");
  WriteFileForTest(path, bytes);
  return ReadContainerFile(path);
}

// The same seed gives the same bytes on each run. Random bytes hardly shrink when deflated, which
// keeps the packed size near `count`.
std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

TEST(PatchContainerTest, TableOfContainers) {
  ScratchFolder scratch;
  // The random part keeps the packed size near 3,000 bytes or more, so the inflation ceiling lies
  // above 3 million. The buffer sizes in the table then follow from the unpacked size alone, while
  // 0x7fffffff is still far above the ceiling.
  const std::string patch = RandomBytes(3000, 1) + std::string(2000, 'a');  // 5,000 bytes
  const std::string packed = Deflate(patch);
  const uint32_t packedSize = static_cast<uint32_t>(packed.size());
  // The stream always holds 5,000 bytes; the stated size decides the outcome. 4200 gives a first
  // buffer of 5,200, which is enough. 3000 gives 4,000, then 6,000, so the second try succeeds.
  // 2400 gives 3,400, then 4,800, and both are too small. 5001 gives 6,001, which is enough, but
  // the result is one byte short.
  const struct {
    const char* name;
    std::string container;
    int32_t result;
    int error;
    std::string patch;
  } kCases[] = {
      {"empty file", "", kPatchContainerUnpackedSizeShort, kUntouched, ""},
      {"unpacked size cut short", "\x10\x00\x00", kPatchContainerUnpackedSizeShort, kUntouched, ""},
      {"packed size missing", LittleEndian32ForTest(5000), kPatchContainerPackedSizeShort, kUntouched, ""},
      {"packed size cut short", LittleEndian32ForTest(5000) + "\x01\x02\x03", kPatchContainerPackedSizeShort,
       kUntouched, ""},
      {"packed data cut short", ContainerWith(5000, packedSize, packed.substr(0, packed.size() - 1)),
       kPatchContainerPackedDataShort, kUntouched, ""},
      {"packed size of 0", ContainerWith(0, 0, ""), kPatchContainerNotInflated, kUntouched, ""},
      {"not a zlib stream", ContainerWith(5000, 100, RandomBytes(100, 2)), kPatchContainerNotInflated,
       kUntouched, ""},
      {"zlib stream cut short", ContainerWith(5000, packedSize - 4, packed.substr(0, packed.size() - 4)),
       kPatchContainerNotInflated, kUntouched, ""},
      {"whole", ContainerWith(5000, packedSize, packed), kPatchContainerRead, kUntouched, patch},
      {"bytes after the stream are not read", ContainerWith(5000, packedSize, packed) + "trailing",
       kPatchContainerRead, kUntouched, patch},
      {"inflates to at most unpacked + 1000", ContainerWith(4200, packedSize, packed), kPatchContainerRead,
       kUntouched, patch.substr(0, 4200)},
      {"second inflate at twice the unpacked size", ContainerWith(3000, packedSize, packed),
       kPatchContainerRead, kUntouched, patch.substr(0, 3000)},
      {"inflates to more than twice the unpacked size", ContainerWith(2400, packedSize, packed),
       kPatchContainerNotInflated, kUntouched, ""},
      {"inflates to fewer than the unpacked size", ContainerWith(5001, packedSize, packed),
       kPatchContainerNotInflated, kUntouched, ""},
      {"unpacked size above 2^31 - 1", ContainerWith(0x80000000u, packedSize, packed), kPatchContainerNotInflated,
       8, ""},
      {"unpacked size no stream of this length can fill", ContainerWith(0x7fffffff, packedSize, packed),
       kPatchContainerNotInflated, kUntouched, ""},
      {"packed size above 2^31 - 1", ContainerWith(5000, 0x80000000u, packed), kPatchContainerPackedDataUnreadable,
       8, ""},
      {"packed size beyond the file", ContainerWith(5000, 0x7fffffff, packed), kPatchContainerPackedDataShort,
       kUntouched, ""},
  };
  for (const auto& c : kCases) {
    const Outcome outcome = ReadContainerBytes(scratch, c.container);
    EXPECT_EQ(c.result, outcome.result) << c.name;
    EXPECT_EQ(c.error, outcome.error) << c.name;
    // Compared inside EXPECT_TRUE, so a mismatch prints the case name and not thousands of raw
    // bytes.
    EXPECT_TRUE(c.patch == outcome.patch) << c.name;
  }
}

// Cuts after 0 to 3 bytes end in the unpacked size, after 4 to 7 in the packed size, and later
// ones in the packed data. Running out of bytes is not a read error, so the error value must stay
// as it was.
TEST(PatchContainerTest, EveryTruncationFails) {
  ScratchFolder scratch;
  const std::string container = PackContainer(RandomBytes(400, 3) + std::string(600, 'z'));
  for (size_t keep = 0; keep < container.size(); ++keep) {
    const Outcome outcome = ReadContainerBytes(scratch, container.substr(0, keep));
    EXPECT_LT(outcome.result, 0) << keep;
    EXPECT_EQ(kUntouched, outcome.error) << keep;
  }
  // The uncut container must succeed, which shows that the failures above come from the cut.
  EXPECT_EQ(kPatchContainerRead, ReadContainerBytes(scratch, container).result);
}

// A socket with nothing more to read fails its read with EWOULDBLOCK (the
// Windows lock violation, kErrorLockViolation): a real read error at each of the three reads.
TEST(PatchContainerTest, ReadErrorsCarryTheWindowsError) {
  const std::string container = PackContainer(std::string(100, 'q'));
  // With 4 bytes the first size is read and the second read fails; with 8 both sizes are read and
  // the data fails. With 10, two data bytes arrive before the failure, and the result must still
  // be the read error, not the short-data one. A socket is not a regular file, so the check
  // against the file's size does not step in first.
  const struct {
    size_t available;
    int32_t result;
  } kCases[] = {
      {0, kPatchContainerUnpackedSizeReadError},
      {4, kPatchContainerPackedSizeReadError},
      {8, kPatchContainerPackedDataUnreadable},
      {10, kPatchContainerPackedDataUnreadable},
  };
  for (const auto& c : kCases) {
    int ends[2];
    // Non-blocking and with both ends open during the read: a blocking socket would wait forever,
    // and a closed far end would give an end of file instead of an error.
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends));
    ASSERT_EQ(static_cast<ssize_t>(c.available), ::write(ends[1], container.data(), c.available));
    std::unique_ptr<uint8_t[]> patch;
    int64_t length = 0;
    int error = 0;
    EXPECT_EQ(c.result, ReadPatchContainer(ends[0], &patch, &length, &error)) << c.available;
    EXPECT_EQ(33, error) << c.available;
    ::close(ends[0]);
    ::close(ends[1]);
  }

  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("p"), container);
  // Reading from a write-only descriptor fails at the very first read, whatever the file holds.
  const int writeOnly = ::open(scratch.Path("p").c_str(), O_WRONLY | O_CLOEXEC);
  std::unique_ptr<uint8_t[]> patch;
  int64_t length = 0;
  int error = 0;
  EXPECT_EQ(kPatchContainerUnpackedSizeReadError, ReadPatchContainer(writeOnly, &patch, &length, &error));
  EXPECT_EQ(6, error);  // invalid handle
  ::close(writeOnly);
}

// The reader allocates the packed data first, then one output buffer for each inflate. Allowing 0,
// 1 or 2 successes therefore makes a chosen one of the three fail.
TEST(PatchContainerTest, FailedAllocationsGiveErrorEight) {
  ScratchFolder scratch;
  const std::string patch = std::string(5000, 'm');
  // Even a very small stream leaves room: zlib's header and checksum alone take 6 bytes, so the
  // ceiling is at least 6 x 1040 + 4096 = 10,336, above the 6,000 bytes needed at most here.
  const std::string packed = Deflate(patch);
  const std::string plain = PackContainer(patch);
  // Needs the second inflate: the stream holds 5,000 bytes, the first
  // buffer 3,000 + 1,000.
  const std::string twice = ContainerWith(3000, static_cast<uint32_t>(packed.size()), packed);
  // Two successes are too few for `twice`, which needs a third buffer, but enough for `plain`,
  // whose first output buffer of 6,000 holds all 5,000 bytes.
  const struct {
    int successes;
    const std::string& container;
    int32_t result;
  } kCases[] = {
      {0, plain, kPatchContainerPackedDataUnreadable},
      {1, plain, kPatchContainerNotInflated},
      {2, twice, kPatchContainerNotInflated},
      {2, plain, kPatchContainerRead},
  };
  for (const auto& c : kCases) {
    // Lives for one turn of the loop, so the limit is lifted before the next case sets its own.
    ScopedPatchAllocationFailureForTesting failing(c.successes);
    const Outcome outcome = ReadContainerBytes(scratch, c.container);
    EXPECT_EQ(c.result, outcome.result) << c.successes;
    EXPECT_EQ(c.result == kPatchContainerRead ? kUntouched : 8, outcome.error) << c.successes;
  }
}

}  // namespace
