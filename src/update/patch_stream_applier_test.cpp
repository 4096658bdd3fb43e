/*
 * Runs the patch applier on real files in a scratch folder and checks three things for each run:
 * the result code, the error number and the bytes left in the new file. The fixture writes an old
 * file and a packed patch, calls the applier and reads the new file back, while a hook records
 * retry sleeps in place of waiting. Hand-built patches cover the format's rules; other tests cover
 * files that cannot be opened, failing allocations and cancelling. The cancel flag and the sleep
 * hook outlive a single test, so each test that changes them relies on their being reset
 * afterwards. The last test drives the retrying open alone, with a fake opener.
 */
#include "update/patch_stream_applier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/patch_allocation.h"
#include "update/patch_block_stream.h"
#include "update/patch_cancel_flag.h"
#include "update/patch_file_open.h"

namespace {

// Ten bytes, at positions 0 to 9; the expected outputs below are worked out from these letters, so
// changing them changes nearly every table.
const std::string kOld = "ABCDEFGHIJ";

std::string RandomBytes(size_t count, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, as the standard defines the output of mt19937
  // exactly.
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// `count` triples of zeros, then `last`.
std::vector<PatchTriple> WithEmptyTriples(int count, PatchTriple last) {
  // A zero triple copies nothing and leaves the old position where it was, so the result depends
  // on `last` alone.
  std::vector<PatchTriple> triples(static_cast<size_t>(count), PatchTriple{0, 0, 0});
  triples.push_back(last);
  return triples;
}

// Shared setup for the tests that apply patches. The cancel flag is cleared both before and after
// each test, so a test that sets it cannot stop the next one.
class PatchStreamApplierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PatchCancelFlag = false;
    // Retries take no real time here: the requested milliseconds are stored for the test to
    // inspect.
    SetPatchRetrySleepForTesting([this](int ms) { sleeps_.push_back(ms); });
  }
  void TearDown() override {
    PatchCancelFlag = false;
    // The hook holds `this`, so it must go before the fixture is destroyed; a later retry would
    // otherwise call into a dead object.
    SetPatchRetrySleepForTesting(nullptr);
  }

  // Writes the old file and the container and applies; the new file is
  // "new" in the scratch folder.
  int32_t Apply(const std::string& old, const std::string& container, int* error) {
    // Both inputs are rewritten on each call, but "new" is not removed, so a run that fails before
    // creating it leaves the output of an earlier call in place.
    WriteFileForTest(scratch_.Path("old"), old);
    WriteFileForTest(scratch_.Path("p.patch"), container);
    return ApplyPatchFile(scratch_.Path("old"), scratch_.Path("new"), scratch_.Path("p.patch"), error);
  }
  std::string NewFile() { return ReadFileForTest(scratch_.Path("new")); }

  ScratchFolder scratch_;
  std::vector<int> sleeps_;
};

// Each triple {x, y, z} adds x diff bytes to x old bytes, copies y extra bytes, then moves the old
// position by z. In "plain", {3, 2, 0} turns ABC plus three ones into BCD and appends xy. In
// "backward moves" the old position goes 0, 2, 5, 7, 2, which gives AB, FG, CD.
TEST_F(PatchStreamApplierTest, ResultsOfHandBuiltPatches) {
  // Zero diff bytes copy the old bytes unchanged; one bytes raise each by one, so A becomes B. An
  // old position outside the file counts as a zero byte: starting at -3, six ones give three \x01
  // bytes and then BCD.
  const std::string zeros(16, '\0');
  const std::string ones(16, '\x01');
  const struct {
    const char* name;
    // The diff length in the header places the extra block but does not bound the diff reader.
    // With length 2 and x = 4, the reader takes two zeros and then the \x01\x01 that opens the
    // extra block, giving ABDE; the extra reader still starts at its own beginning and copies the
    // same \x01\x01.
    std::string container;
    int32_t result;
    int error;
    // Set for successes and for failures inside the triple loop, where the new file already exists
    // and keeps what was written. Pieces are not written in part: with four diff bytes for x = 5
    // the file stays empty. Earlier failures have no value, since "new" may still hold the output
    // of a previous case.
    std::optional<std::string> newFile;
  } kCases[] = {
      // Done.
      {"plain", PackContainer(BuildPatch({{3, 2, 0}}, ones.substr(0, 3), "xy", 5)), kPatchApplied, 0, "BCDxy"},
      {"empty new file", PackContainer(BuildPatch({}, "", "", 0)), kPatchApplied, 0, ""},
      {"new size 0 ignores the control data", PackContainer(BuildPatch({{-1, -1, 0}}, "", "", 0)),
       kPatchApplied, 0, ""},
      {"negative old position", PackContainer(BuildPatch({{0, 0, -3}, {6, 0, 0}}, ones.substr(0, 6), "", 6)),
       kPatchApplied, 0, std::string(3, '\x01') + "BCD"},
      {"old bytes past the end", PackContainer(BuildPatch({{0, 0, 8}, {5, 0, 0}}, std::string("\0\0ABC", 5), "", 5)),
       kPatchApplied, 0, "IJABC"},
      {"backward moves", PackContainer(BuildPatch({{2, 0, 3}, {2, 0, -5}, {2, 0, 0}}, zeros.substr(0, 6), "", 6)),
       kPatchApplied, 0, "ABFGCD"},
      {"diff data runs on into the extra block",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(24), PatchNumber(2), PatchNumber(6),
                                   ControlBlock({{4, 2, 0}}) + std::string("\0\0", 2) + "\x01\x01XY")),
       kPatchApplied, 0, "ABDE\x01\x01"},
      {"header number with bytes 4 to 6 set",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumberBytes(24, false, 0x5a), PatchNumber(0),
                                   PatchNumberBytes(3, false, 0x7f), ControlBlock({{0, 3, 0}}) + "xyz")),
       kPatchApplied, 0, "xyz"},
      // The patch file.
      {"container unreadable", "\x01\x02\x03", kPatchFileUnreadable, 10001, std::nullopt},
      {"container does not inflate", ContainerWith(100, 4, "zzzz"), kPatchFileUnreadable, 10001, std::nullopt},
      {"packed size above the limit", ContainerWith(100, 0x80000000u, ""), kPatchFileUnreadable, 8, std::nullopt},
      // The header.
      {"header too short", PackContainer(BuildPatch({}, "", "", 0).substr(0, 31)), kPatchBadHeader, 10002,
       std::nullopt},
      {"wrong magic", PackContainer(BuildPatchRaw("BSDIFF40", PatchNumber(0), PatchNumber(0), PatchNumber(0), "")),
       kPatchBadHeader, 10002, std::nullopt},
      {"negative control length",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(-24), PatchNumber(0), PatchNumber(0), "")),
       kPatchBadHeader, 10002, std::nullopt},
      {"negative diff length",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(-1), PatchNumber(0), "")),
       kPatchBadHeader, 10002, std::nullopt},
      {"negative new size",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(0), PatchNumber(-5), "")),
       kPatchBadHeader, 10002, std::nullopt},
      {"bit 31 of a header number",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(0), PatchNumberBytes(0x80000005u, false),
                                   "")),
       kPatchBadHeader, 10002, std::nullopt},
      // The blocks.
      {"control block past the end",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(25), PatchNumber(0), PatchNumber(1),
                                   ControlBlock({{1, 0, 0}}))),
       kPatchControlPastEnd, 10002, std::nullopt},
      {"diff block past the end",
       PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(24), PatchNumber(2), PatchNumber(1),
                                   ControlBlock({{1, 0, 0}}) + "\x01")),
       kPatchDiffPastEnd, 10002, std::nullopt},
      // The triple loop.
      {"control data ends early", PackContainer(BuildPatch({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "", "", 10)),
       kPatchTripleLoopFailed, kPatchLoopControlEnded, ""},
      // Triples that write nothing only move the old position; a run of
      // them longer than bsdiff ever makes cannot finish the new file.
      {"a run of empty triples up to the limit",
       PackContainer(BuildPatch(WithEmptyTriples(kPatchIdleTripleLimit, {2, 1, 0}), ones.substr(0, 2), "!", 3)),
       kPatchApplied, 0, "BC!"},
      {"a run of empty triples past the limit",
       PackContainer(BuildPatch(WithEmptyTriples(kPatchIdleTripleLimit + 1, {2, 1, 0}), ones.substr(0, 2), "!", 3)),
       kPatchTripleLoopFailed, kPatchLoopControlEnded, ""},
      {"triple cut short", PackContainer(BuildPatch({{2, 0, 0}}, zeros.substr(0, 2), "", 4) + std::string(23, '\0')),
       kPatchTripleLoopFailed, kPatchLoopControlEnded, "AB"},
      {"negative x", PackContainer(BuildPatch({{-1, 0, 0}}, "", "", 1)), kPatchTripleLoopFailed,
       kPatchLoopBadLengthX, ""},
      {"negative y", PackContainer(BuildPatch({{0, -1, 0}}, "", "", 1)), kPatchTripleLoopFailed,
       kPatchLoopBadLengthX, ""},
      {"new file too long after x", PackContainer(BuildPatch({{4, 0, 0}}, zeros.substr(0, 4), "", 3)),
       kPatchTripleLoopFailed, kPatchLoopBadLengthX, ""},
      {"diff reader ends", PackContainer(BuildPatch({{5, 0, 0}}, zeros.substr(0, 4), "", 5)),
       kPatchTripleLoopFailed, kPatchLoopDiffCopyFailed, ""},
      {"new file too long after y", PackContainer(BuildPatch({{2, 2, 0}}, zeros.substr(0, 2), "xy", 3)),
       kPatchTripleLoopFailed, kPatchLoopBadLengthY, "AB"},
      {"extra reader ends", PackContainer(BuildPatch({{2, 3, 0}}, zeros.substr(0, 2), "xy", 5)),
       kPatchTripleLoopFailed, kPatchLoopExtraCopyFailed, "AB"},
  };
  for (const auto& c : kCases) {
    // A value no case expects, so a success that fails to store 0 is caught as well.
    int error = -999;
    EXPECT_EQ(c.result, Apply(kOld, c.container, &error)) << c.name;
    EXPECT_EQ(c.error, error) << c.name;
    if (c.newFile) {
      EXPECT_TRUE(*c.newFile == NewFile()) << c.name << ": " << NewFile();
    }
  }
  // None of these failures is worth a retry: a damaged patch stays damaged.
  EXPECT_TRUE(sleeps_.empty());
}

TEST_F(PatchStreamApplierTest, FilesThatCannotBeOpened) {
  const std::string container = PackContainer(BuildPatch({{0, 3, 0}}, "", "xyz", 3));
  WriteFileForTest(scratch_.Path("p.patch"), container);
  WriteFileForTest(scratch_.Path("old"), kOld);
  ASSERT_EQ(0, ::mkdir(scratch_.Path("folder").c_str(), 0755));
  const int fd = ::open(scratch_.Path("huge").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // 0x80000000 is one more than the largest signed 32-bit number, so this is the smallest size
  // that no longer fits one.
  ASSERT_EQ(0, ::ftruncate(fd, 0x80000000LL));  // sparse: 2 GiB that take no room
  ::close(fd);
  const struct {
    const char* name;
    std::string oldPath;
    std::string newPath;
    std::string patchPath;
    int32_t result;
    int error;
    // Number of waits between tries. A folder gives error 5, which is retried: three tries, two
    // waits. A missing file gives 2 and an oversized one its own code, both without a wait.
    size_t sleeps;
  } kCases[] = {
      {"patch missing", "old", "new", "none.patch", kPatchFileUnreadable, 2, 0},
      {"old file missing", "none", "new", "p.patch", kPatchOldFileUnopened, 2, 0},
      {"old file is a folder", "folder", "new", "p.patch", kPatchOldFileUnopened, 5, 2},
      {"old file of 2 GiB", "huge", "new", "p.patch", kPatchOldFileUnopened, kErrorFileTooLarge, 0},
      {"new file is a folder", "old", "folder", "p.patch", kPatchNewFileUncreated, 5, 2},
      {"new file's folder missing", "old", "none/new", "p.patch", kPatchNewFileUncreated, 2, 0},
      {"done", "old", "new", "p.patch", kPatchApplied, 0, 0},
  };
  for (const auto& c : kCases) {
    // The fixture's list spans the whole test, so each case must start from an empty one for its
    // count to hold.
    sleeps_.clear();
    int error = -999;
    EXPECT_EQ(c.result, ApplyPatchFile(scratch_.Path(c.oldPath), scratch_.Path(c.newPath),
                                       scratch_.Path(c.patchPath), &error))
        << c.name;
    EXPECT_EQ(c.error, error) << c.name;
    EXPECT_EQ(c.sleeps, sleeps_.size()) << c.name;
    for (int ms : sleeps_) EXPECT_EQ(1000, ms);
  }
  // Comes from the "done" case, the one row that succeeds: x = 0 and y = 3 copy the extra block
  // alone.
  EXPECT_EQ("xyz", NewFile());
}

// The new file names the old one, under its own name or another: creating
// it would empty the old file before it is read. The patch is refused as a
// file in use, at once, and the old file keeps its content.
TEST_F(PatchStreamApplierTest, NewFileThatIsTheOldFileIsRefused) {
  WriteFileForTest(scratch_.Path("p.patch"), PackContainer(BuildPatch({{0, 3, 0}}, "", "xyz", 3)));
  WriteFileForTest(scratch_.Path("old"), kOld);
  // A hard link shares the file but not the path, and resolving paths would not reveal it; the
  // applier has to recognise the file itself.
  ASSERT_EQ(0, ::link(scratch_.Path("old").c_str(), scratch_.Path("hard link").c_str()));
  ASSERT_EQ(0, ::symlink(scratch_.Path("old").c_str(), scratch_.Path("symbolic link").c_str()));
  for (const char* newName : {"old", "hard link", "symbolic link"}) {
    int error = -999;
    EXPECT_EQ(kPatchNewFileUncreated,
              ApplyPatchFile(scratch_.Path("old"), scratch_.Path(newName), scratch_.Path("p.patch"), &error))
        << newName;
    // The same number that EBUSY gives in the retry test below, but here without any wait, as the
    // empty sleep list at the end confirms.
    EXPECT_EQ(32, error) << newName;
    EXPECT_EQ(kOld, ReadFileForTest(scratch_.Path("old"))) << newName;
  }
  EXPECT_TRUE(sleeps_.empty());
}

// The names contain two-byte and three-byte UTF-8 sequences. The files are written and read back
// through narrow paths, so the test passes only if the wide paths turn into exactly these bytes.
TEST_F(PatchStreamApplierTest, WidePathsAreUtf8OnDisk) {
  WriteFileForTest(scratch_.Path("alt-\xc3\xb6.bin"), kOld);
  WriteFileForTest(scratch_.Path("\xe6\x9b\xb4\xe6\x96\xb0.patch"),
                   PackContainer(BuildPatch({{2, 1, 0}}, "\x01\x01", "!", 3)));
  int error = -1;
  EXPECT_EQ(kPatchApplied, ApplyPatchFileW(os::Utf8ToWide(scratch_.Path("alt-\xc3\xb6.bin")),
                                           os::Utf8ToWide(scratch_.Path("neu-\xc3\xbc.bin")),
                                           os::Utf8ToWide(scratch_.Path("\xe6\x9b\xb4\xe6\x96\xb0.patch")), &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ("BC!", ReadFileForTest(scratch_.Path("neu-\xc3\xbc.bin")));
}

// Allocations in order: packed data, inflated patch, new-data buffer,
// old-data buffer.
TEST_F(PatchStreamApplierTest, PieceBuffersThatCannotBeHad) {
  ScopedPatchPieceSizeForTesting piece(4096);
  const std::string container = PackContainer(BuildPatch({{0, 3, 0}}, "", "xyz", 3));
  const struct {
    // How many allocations succeed before the failures begin. Four are enough for a complete run,
    // so a new allocation in the applier would break the last row.
    int successes;
    int32_t result;
    int error;
  } kCases[] = {
      {0, kPatchFileUnreadable, 8},
      {1, kPatchFileUnreadable, 8},
      {2, kPatchNoNewBuffer, 8},
      {3, kPatchNoOldBuffer, 8},
      {4, kPatchApplied, 0},
  };
  for (const auto& c : kCases) {
    // Created inside the loop so that each case counts from zero and the failure mode ends with
    // the case.
    ScopedPatchAllocationFailureForTesting failing(c.successes);
    int error = -999;
    EXPECT_EQ(c.result, Apply(kOld, container, &error)) << c.successes;
    EXPECT_EQ(c.error, error) << c.successes;
  }
}

TEST_F(PatchStreamApplierTest, StreamChecksItsOwnHeader) {
  // Differs from the accepted magic in its last digit only. No file is opened in this test, so the
  // header has to be refused before any file is read or written.
  const std::string patch = BuildPatchRaw("BSDIFN41", PatchNumber(0), PatchNumber(0), PatchNumber(1), "");
  int error = 0;
  EXPECT_EQ(kPatchStreamBadHeader,
            ApplyPatchStream(-1, 0, -1, 1, reinterpret_cast<const uint8_t*>(patch.data()),
                             static_cast<int64_t>(patch.size()), &error));
  EXPECT_EQ(10002, error);
  // An empty patch with a null pointer counts as a bad header too.
  EXPECT_EQ(kPatchStreamBadHeader, ApplyPatchStream(-1, 0, -1, 1, nullptr, 0, &error));
}

// The flag is already set when the applier starts, and exactly one piece or one triple is still
// written: the check follows the work. A 3500-byte copy stops after its first 1000 bytes and
// reports the copy's own failure code. Copies of 500 bytes fit in one piece, so the first triple
// finishes with 1000 bytes and the check between triples reports kPatchLoopCancelled.
TEST_F(PatchStreamApplierTest, CancelStopsAtTheNextPieceOrTriple) {
  constexpr int64_t kPiece = 1000;
  ScopedPatchPieceSizeForTesting piece(kPiece);
  const std::string old = RandomBytes(5000, 1);
  // Zeros, so the diff copy reproduces the old bytes and the expected text can be cut straight
  // from `old`.
  const std::string diff(3500, '\0');
  // Another seed than the old file's, so bytes from the wrong source would show up in the
  // comparison.
  const std::string extra = RandomBytes(3500, 2);
  const struct {
    const char* name;
    std::vector<PatchTriple> triples;
    int error;
    std::string written;
  } kCases[] = {
      {"in the diff copy", {{3500, 0, 0}}, kPatchLoopDiffCopyFailed, old.substr(0, kPiece)},
      {"in the extra copy", {{0, 3500, 0}}, kPatchLoopExtraCopyFailed, extra.substr(0, kPiece)},
      {"between triples", {{500, 500, 0}, {500, 500, 0}}, kPatchLoopCancelled,
       old.substr(0, 500) + extra.substr(0, 500)},
  };
  for (const auto& c : kCases) {
    int64_t newSize = 0;
    // The header's new size must equal the sum of all x and y: 3500, 3500 and 2000 here.
    for (const PatchTriple& t : c.triples) newSize += t.x + t.y;
    PatchCancelFlag = true;
    int error = 0;
    EXPECT_EQ(kPatchTripleLoopFailed, Apply(old, PackContainer(BuildPatch(c.triples, diff, extra, newSize)), &error))
        << c.name;
    EXPECT_EQ(c.error, error) << c.name;
    EXPECT_TRUE(c.written == NewFile()) << c.name;
  }
}

// The main window sets the flag on its own thread while the applier runs.
TEST_F(PatchStreamApplierTest, CancelFromAnotherThread) {
  // A million empty triples (all-zero numbers): the applier checks the flag
  // after each.
  const std::string control(24 * 1000000, '\0');
  // The new size of 1 is never reached, because no triple writes a byte. Without the cancel the
  // run would end in kPatchLoopControlEnded, so the error code tells the two endings apart.
  const std::string patch = BuildPatchRaw("BSDIFN40", PatchNumber(static_cast<int64_t>(control.size())),
                                          PatchNumber(0), PatchNumber(1), control);
  WriteFileForTest(scratch_.Path("old"), kOld);
  WriteFileForTest(scratch_.Path("p.patch"), PackContainer(patch));
  int error = 0;
  int32_t result = 0;
  std::thread applier([&] {
    result = ApplyPatchFile(scratch_.Path("old"), scratch_.Path("new"), scratch_.Path("p.patch"), &error);
  });
  // May happen before the applier has opened its files. That does no harm, as the applier does not
  // clear the flag on starting; the cancel test above depends on the same thing.
  PatchCancelFlag = true;
  // `result` and `error` are plain variables written by the other thread; they may be read only
  // after the join.
  applier.join();
  EXPECT_EQ(kPatchTripleLoopFailed, result);
  EXPECT_EQ(kPatchLoopCancelled, error);
}

// Checks the retry rule without files: at most three tries, one second apart, and only for errors
// that may pass. It does not use the fixture, so it sets and removes the sleep hook itself.
TEST(PatchOpenRetryTest, RetriesSharingLockAndAccessErrorsOnly) {
  std::vector<int> sleeps;
  SetPatchRetrySleepForTesting([&](int ms) { sleeps.push_back(ms); });
  const struct {
    const char* name;
    std::vector<int> failures;  // errno of each failing try before a success
    int fd;                     // what the last try gives
    // Holds the code of the last failing try, even when a later try succeeds: two EBUSY and then a
    // descriptor leave 32. A success at the first try leaves the caller's value untouched, hence
    // -999.
    int error;
    size_t tries;
  } kCases[] = {
      {"first try", {}, 7, -999, 1},
      {"held for two seconds", {EBUSY, EBUSY}, 7, 32, 3},
      {"locked, then free", {EWOULDBLOCK}, 7, 33, 2},
      {"denied three times", {EACCES, EACCES, EACCES}, -1, 5, 3},
      {"sharing, then missing", {EBUSY, ENOENT}, -1, 2, 2},
      {"missing", {ENOENT}, -1, 2, 1},
      {"disk full", {ENOSPC}, -1, 112, 1},
  };
  for (const auto& c : kCases) {
    sleeps.clear();
    size_t tries = 0;
    int error = -999;
    const int fd = OpenWithSharingRetries(
        [&]() {
          // Plays back the listed failures in order, then succeeds. After three EACCES the list is
          // used up, but the result is still -1, which shows that no fourth try is made.
          if (tries < c.failures.size()) {
            errno = c.failures[tries++];
            return -1;
          }
          ++tries;
          return 7;
        },
        &error);
    EXPECT_EQ(c.fd, fd) << c.name;
    EXPECT_EQ(c.error, error) << c.name;
    EXPECT_EQ(c.tries, tries) << c.name;
    // One wait between tries and none after the last: three tries give {1000, 1000}, a single try
    // gives an empty list.
    EXPECT_EQ(std::vector<int>(c.tries - 1, 1000), sleeps) << c.name;
  }
  // The hook refers to the local `sleeps`, so it must be removed before the function returns. The
  // checks above are EXPECT, not ASSERT, so a failed one does not skip this line.
  SetPatchRetrySleepForTesting(nullptr);
}

}  // namespace
