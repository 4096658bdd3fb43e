/*
 * Tests the in-memory patch applier at two levels and checks it against the streaming one.
 * ApplyInMemory runs ApplyPatchMemory on hand-built patches, while the fixture runs
 * ApplyPatchWhole on files in a scratch folder; both capture standard output, because the exact
 * messages are part of what is checked. The last test feeds random patches to both appliers and to
 * ApplyByRule, a plain byte-by-byte model that decides which patches must succeed and what they
 * must produce. Some tests change process-wide or module-wide settings, such as the file size
 * limit, the allocation failure and the piece size, and put them back afterwards.
 */
#include "update/patch_memory_applier.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/patch_allocation.h"
#include "update/patch_block_stream.h"
#include "update/patch_stream_applier.h"

namespace {

// Ten bytes, so old positions 0 to 9 exist. A diff byte of 0 copies a letter and a diff byte of 1
// turns it into the next one, which keeps the expected results readable.
const std::string kOld = "ABCDEFGHIJ";

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// `newBytes` stays empty when the apply fails, so failing cases expect "" there whatever was
// already written to the buffer.
struct MemoryOutcome {
  int result;
  std::string output;  // what went to standard output
  std::string newBytes;
};

// The buffer gets one byte more than the new size, filled with 0xee, to show a write past the end.
// A negative new size is counted as 0 for the allocation only; the applier still receives the
// negative number. An empty old text is passed as a null pointer, which the applier has to accept.
MemoryOutcome ApplyInMemory(const std::string& old, const std::string& patch, int64_t newSize) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int64_t>(newSize, 0)) + 1, 0xee);
  testing::internal::CaptureStdout();
  const int result = ApplyPatchMemory(old.empty() ? nullptr : Bytes(old), static_cast<int64_t>(old.size()),
                                      buffer.data(), newSize, Bytes(patch), static_cast<int64_t>(patch.size()));
  MemoryOutcome outcome{result, testing::internal::GetCapturedStdout(), ""};
  // Has to wait for a result of 0: with a negative new size, begin() + newSize would lie before
  // the buffer.
  if (result == 0) outcome.newBytes.assign(buffer.begin(), buffer.begin() + newSize);
  EXPECT_EQ(0xee, buffer.back()) << "wrote past the new size";
  return outcome;
}

// Covers the outcomes of ApplyPatchMemory, first the patches that succeed, then one or more for
// each message. In the run-on case the diff block is 2 bytes long but x is 4, so the copy takes 0,
// 0, 1, 1 and gives "ABDE"; the extra cursor still starts at the second pair of bytes and yields
// 1, 1 again. The two cursors are independent and may read the same bytes.
TEST(PatchMemoryApplierTest, MessagesAndResultsOfHandBuiltPatches) {
  const std::string zeros(16, '\0');
  const std::string ones(16, '\x01');
  const struct {
    const char* name;
    std::string patch;
    int64_t newSize;
    int result;
    // The whole text printed, compared exactly: the fread, fseeko and "Corrupt patch" messages
    // differ in whether they end in a newline.
    std::string output;
    std::string newBytes;
  } kCases[] = {
      {"plain", BuildPatch({{3, 2, 0}}, ones.substr(0, 3), "xy", 5), 5, 0, "", "BCDxy"},
      {"empty new file", BuildPatch({{-1, 0, 0}}, "", "", 0), 0, 0, "", ""},
      {"negative old position", BuildPatch({{0, 0, -3}, {6, 0, 0}}, ones.substr(0, 6), "", 6), 6, 0, "",
       std::string(3, '\x01') + "BCD"},
      {"old bytes past the end", BuildPatch({{0, 0, 8}, {5, 0, 0}}, std::string("\0\0ABC", 5), "", 5), 5, 0, "",
       "IJABC"},
      {"backward moves", BuildPatch({{2, 0, 3}, {2, 0, -5}, {2, 0, 0}}, zeros.substr(0, 6), "", 6), 6, 0, "",
       "ABFGCD"},
      {"diff data runs on into the extra block",
       BuildPatchRaw("BSDIFN40", PatchNumber(24), PatchNumber(2), PatchNumber(6),
                     ControlBlock({{4, 2, 0}}) + std::string("\0\0", 2) + "\x01\x01XY"),
       6, 0, "", "ABDE\x01\x01"},
      {"patch shorter than its header", BuildPatch({}, "", "", 0).substr(0, 31), 0, -1, "fread(patchfile)", ""},
      {"wrong magic", BuildPatchRaw("BSDIFN4_", PatchNumber(0), PatchNumber(0), PatchNumber(0), ""), 0, -1,
       "Corrupt patch\n", ""},
      {"other new size", BuildPatch({{0, 3, 0}}, "", "xyz", 3), 4, -1, "Corrupt param of newsize\n", ""},
      {"negative control length", BuildPatchRaw("BSDIFN40", PatchNumber(-1), PatchNumber(0), PatchNumber(3), ""), 3,
       -1, "Corrupt patch\n", ""},
      {"negative diff length", BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(-1), PatchNumber(3), ""), 3,
       -1, "Corrupt patch\n", ""},
      {"negative new size", BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(0), PatchNumber(-3), ""), -3, -1,
       "Corrupt patch\n", ""},
      {"control block past the end",
       BuildPatchRaw("BSDIFN40", PatchNumber(25), PatchNumber(0), PatchNumber(1), ControlBlock({{1, 0, 0}})), 1,
       -1, "fseeko(patchfile, 57)", ""},
      {"diff block past the end",
       BuildPatchRaw("BSDIFN40", PatchNumber(24), PatchNumber(2), PatchNumber(1), ControlBlock({{1, 0, 0}}) + "\x01"),
       1, -1, "fseeko(patchfile, 58)", ""},
      {"control data ends early", BuildPatch({{0, 0, 0}, {0, 0, 0}}, "", "", 10), 10, -1, "Corrupt patch\n", ""},
      {"negative x", BuildPatch({{-1, 0, 0}}, "", "", 1), 1, -1, "Corrupt patch\n", ""},
      {"negative y", BuildPatch({{0, -1, 0}}, "", "", 1), 1, -1, "Corrupt patch\n", ""},
      {"new file too long after x", BuildPatch({{4, 0, 0}}, zeros.substr(0, 4), "", 3), 3, -1, "Corrupt patch\n",
       ""},
      {"diff reader ends", BuildPatch({{5, 0, 0}}, zeros.substr(0, 4), "", 5), 5, -1, "Corrupt patch\n", ""},
      {"new file too long after y", BuildPatch({{2, 2, 0}}, zeros.substr(0, 2), "xy", 3), 3, -1,
       "Corrupt patch\n", ""},
      {"extra reader ends", BuildPatch({{2, 3, 0}}, zeros.substr(0, 2), "xy", 5), 5, -1, "Corrupt patch\n", ""},
  };
  for (const auto& c : kCases) {
    const MemoryOutcome outcome = ApplyInMemory(kOld, c.patch, c.newSize);
    EXPECT_EQ(c.result, outcome.result) << c.name;
    EXPECT_EQ(c.output, outcome.output) << c.name;
    EXPECT_TRUE(c.newBytes == outcome.newBytes) << c.name << ": " << outcome.newBytes;
  }
}

// Gives each test its own scratch folder and writes patches there under fresh names, so that
// several can exist side by side in one test.
class PatchWholeApplierTest : public ::testing::Test {
 protected:
  struct Outcome {
    int result;
    std::string output;
  };
  // Returns the text together with the result, since a missing patch and a damaged one both give
  // -1 and differ only in what is printed.
  Outcome Apply(const std::string& oldPath, const std::string& newPath, const std::string& patchPath) {
    testing::internal::CaptureStdout();
    const int result = ApplyPatchWhole(oldPath, newPath, patchPath);
    return {result, testing::internal::GetCapturedStdout()};
  }
  std::string WritePatch(const std::string& container) {
    // The counter is raised before use, so the names run p1.patch, p2.patch and so on, and no
    // patch overwrites an earlier one of the same test.
    const std::string path = scratch_.Path("p" + std::to_string(++patches_) + ".patch");
    WriteFileForTest(path, container);
    return path;
  }

  // Returns the path it was given so that the call can stand inside another one, as in the
  // truncate call that makes the huge file.
  static std::string CreateEmpty(const std::string& path) {
    WriteFileForTest(path, "");
    return path;
  }

  ScratchFolder scratch_;
  int patches_ = 0;
};

TEST_F(PatchWholeApplierTest, MessagesOfEachFailure) {
  const std::string old = scratch_.Path("old");
  const std::string out = scratch_.Path("new");
  WriteFileForTest(old, kOld);
  // The folder serves twice: as an old file that cannot be read and as a new path that cannot be
  // created.
  ASSERT_EQ(0, ::mkdir(scratch_.Path("folder").c_str(), 0755));
  // 0x80000000 is 2^31, the first size that is refused. Being sparse, the file takes up hardly any
  // disk space.
  ASSERT_EQ(0, ::truncate(CreateEmpty(scratch_.Path("huge")).c_str(), 0x80000000LL));  // sparse 2 GiB
  // x = 2 turns "AB" into "BC" and y = 1 appends "!", so the new file is "BC!".
  const std::string good = WritePatch(PackContainer(BuildPatch({{2, 1, 0}}, "\x01\x01", "!", 3)));
  // 8 bytes of magic and 20 zeros make 28, fewer than the 32 of a header. The container itself is
  // sound, so the failure comes from the length check after unpacking.
  const std::string shortPatch = WritePatch(PackContainer(std::string("BSDIFN40", 8) + std::string(20, '\0')));
  const std::string badMagic =
      WritePatch(PackContainer(BuildPatchRaw("BSDIFN39", PatchNumber(0), PatchNumber(0), PatchNumber(0), "")));
  const std::string negative =
      WritePatch(PackContainer(BuildPatchRaw("BSDIFN40", PatchNumber(0), PatchNumber(-7), PatchNumber(0), "")));
  // The triple asks for 3 extra bytes and the block holds 2, so the promised 5 bytes cannot be
  // made.
  const std::string failing = WritePatch(PackContainer(BuildPatch({{2, 3, 0}}, "\x01\x01", "xy", 5)));
  // Header new sizes the patch cannot supply; nothing that large is
  // allocated, the messages are those of the failed apply.
  const std::string tooLarge = WritePatch(PackContainer(BuildPatch({{2, 1, 0}}, "\x01\x01", "!", 0x7fffffff)));
  // The control length of 25 is one more than the 24 bytes present. The layout check then prints
  // its own message, with offset 32 + 25 = 57, in place of "Corrupt patch".
  const std::string tooLargeAndCut = WritePatch(PackContainer(
      BuildPatchRaw("BSDIFN40", PatchNumber(25), PatchNumber(0), PatchNumber(0x7fffffff), ControlBlock({{1, 0, 0}}))));
  const std::string garbage = WritePatch("garbage");
  // The cases follow the order of the steps in ApplyPatchWhole, and each fails at one step with
  // sound input for the steps before it. The device /dev/full can be opened but takes no byte,
  // which gives the write message without the two sizes.
  const struct {
    const char* name;
    std::string oldPath;
    std::string newPath;
    std::string patchPath;
    int result;
    std::string output;
  } kCases[] = {
      {"patch missing", old, out, scratch_.Path("none"), -1, ""},
      {"container unreadable", old, out, garbage, -1, ""},
      {"patch shorter than its header", old, out, shortPatch, -1, "fread(" + shortPatch + ")"},
      {"wrong magic", old, out, badMagic, -1, "Corrupt patch\n"},
      {"negative header number", old, out, negative, -1, "Corrupt patch\n"},
      {"old file missing", scratch_.Path("none"), out, good, -1, "old file: " + scratch_.Path("none")},
      {"old file is a folder", scratch_.Path("folder"), out, good, -1, "old file: " + scratch_.Path("folder")},
      {"old file of 2 GiB", scratch_.Path("huge"), out, good, -1, "old file: " + scratch_.Path("huge")},
      {"apply fails", old, out, failing, -1, "Corrupt patch\nbapatch failed:"},
      {"new size beyond the patch", old, out, tooLarge, -1, "Corrupt patch\nbapatch failed:"},
      {"new size beyond a cut patch", old, out, tooLargeAndCut, -1, "fseeko(patchfile, 57)bapatch failed:"},
      {"new file cannot be created", old, scratch_.Path("folder"), good, -1,
       "failed to write new file: " + scratch_.Path("folder")},
      {"new file cannot be written", old, "/dev/full", good, -1, "failed to write to new file: /dev/full"},
      {"done", old, out, good, 0, ""},
  };
  for (const auto& c : kCases) {
    const Outcome outcome = Apply(c.oldPath, c.newPath, c.patchPath);
    EXPECT_EQ(c.result, outcome.result) << c.name;
    EXPECT_EQ(c.output, outcome.output) << c.name;
  }
  // Only the last case gets as far as creating `out`, so its content comes from that case.
  EXPECT_EQ("BC!", ReadFileForTest(out));
}

TEST_F(PatchWholeApplierTest, NoMemoryForTheNewFile) {
  WriteFileForTest(scratch_.Path("old"), kOld);
  const std::string patch = WritePatch(PackContainer(BuildPatch({{2, 1, 0}}, "\x01\x01", "!", 3)));
  // The packed data and the inflated patch are had; the new buffer is not.
  ScopedPatchAllocationFailureForTesting failing(2);
  // The third counted allocation is the one for the new bytes. Reading the old file comes before
  // it and is not counted, or the message would be the one about the old file.
  const Outcome outcome = Apply(scratch_.Path("old"), scratch_.Path("new"), patch);
  EXPECT_EQ(-1, outcome.result);
  EXPECT_EQ("Failed to allocate memory for new", outcome.output);
}

// A file size limit lets the first write take part of the file and fails
// the next, as a disk that fills up does.
TEST_F(PatchWholeApplierTest, NewFileTakesFewerBytes) {
  WriteFileForTest(scratch_.Path("old"), kOld);
  // Well above the limit of 1000 set below, and delivered as extra data, so the old file's content
  // plays no part.
  const std::string extra(5000, 'e');
  const std::string patch = WritePatch(PackContainer(BuildPatch({{0, 5000, 0}}, "", extra, 5000)));
  rlimit saved;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
  rlimit limited = saved;
  // Only the soft limit is lowered. With the hard limit unchanged, the process may raise it again
  // without special rights.
  limited.rlim_cur = 1000;
  // By default this signal ends the process when a write goes beyond the limit. Ignored, it lets
  // the write fail with an error that the applier can report.
  const sighandler_t previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
  // Both input files were written before the limit took effect. The limit and the signal setting
  // hold for the whole process, so they are put back before the outcome is checked.
  const Outcome outcome = Apply(scratch_.Path("old"), scratch_.Path("new"), patch);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(-1, outcome.result);
  // The first 1000 bytes were taken, so `written` is not 0 and the message with both sizes is the
  // one printed.
  EXPECT_EQ("failed to write to new file: " + scratch_.Path("new") + ", diff size(1000:5000)", outcome.output);
}

TEST_F(PatchWholeApplierTest, WidePaths) {
  // The name holds a letter that takes two bytes in UTF-8. The file is made under the narrow path
  // and must be found through the wide one, which fails if the conversion changes it.
  WriteFileForTest(scratch_.Path("alt-\xc3\xb6"), kOld);
  const std::string patch = WritePatch(PackContainer(BuildPatch({{2, 1, 0}}, "\x01\x01", "!", 3)));
  EXPECT_EQ(0, ApplyPatchWholeW(os::Utf8ToWide(scratch_.Path("alt-\xc3\xb6")),
                                os::Utf8ToWide(scratch_.Path("neu-\xc3\xbc")), os::Utf8ToWide(patch)));
  EXPECT_EQ("BC!", ReadFileForTest(scratch_.Path("neu-\xc3\xbc")));
}

// The format's rule applied byte by byte; empty when the patch cannot be
// completed.
bool ApplyByRule(const std::string& old, const std::vector<PatchTriple>& triples, const std::string& diffAndExtra,
                 size_t extraStart, int64_t newSize, std::string* out) {
  out->clear();
  // Both cursors run over one string and are bounded by its end alone, so diff data may run on
  // into the extra bytes just as in the appliers.
  size_t diff = 0, extra = extraStart;
  int64_t o = 0;
  for (const PatchTriple& t : triples) {
    // Stops before looking at the next triple once the file is complete, so a bad triple after
    // that point does no harm. For a new size of 0 none is looked at.
    if (static_cast<int64_t>(out->size()) == newSize) break;
    // Tests x and y together, where the appliers test them one after the other. Only success or
    // failure is compared, so the difference does not show.
    if (t.x < 0 || t.y < 0 || static_cast<int64_t>(out->size()) + t.x + t.y > newSize) return false;
    if (diff + t.x > diffAndExtra.size() || extra + t.y > diffAndExtra.size()) return false;
    for (int64_t i = 0; i < t.x; ++i) {
      uint8_t b = static_cast<uint8_t>(diffAndExtra[diff + i]);
      // Outside the old file the diff byte is kept alone; inside it the sum wraps at 256.
      if (o + i >= 0 && o + i < static_cast<int64_t>(old.size())) b = static_cast<uint8_t>(b + old[o + i]);
      out->push_back(static_cast<char>(b));
    }
    diff += t.x;
    out->append(diffAndExtra, extra, t.y);
    extra += t.y;
    o += t.x + t.z;
  }
  // False when the triples ran out early. The appliers would read on there and take random block
  // bytes for a triple, so agreement relies on those bytes not forming one that fits.
  return static_cast<int64_t>(out->size()) == newSize;
}

// Random small patches: the streaming applier (in pieces of 7 bytes), the
// whole-file applier and the rule agree on every one, failures included.
TEST_F(PatchWholeApplierTest, BothAppliersAgreeWithTheRule) {
  // Copies of up to 25 bytes are split into pieces of 7, so the streaming applier crosses piece
  // borders even with these small files.
  ScopedPatchPieceSizeForTesting piece(7);
  // The fixed seed gives the same patches on each run, so a round number in a failure message can
  // be reproduced.
  std::mt19937 random(11);
  // Both ends are included: between(-1, 25) picks one of 27 values.
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
  int completed = 0;
  for (int round = 0; round < 300; ++round) {
    std::string old(static_cast<size_t>(between(0, 60)), '\0');
    for (char& c : old) c = static_cast<char>(random());
    std::vector<PatchTriple> triples(static_cast<size_t>(between(0, 5)));
    int64_t sumX = 0, sumY = 0;
    for (PatchTriple& t : triples) {
      // About one x in 27 and one y in 17 is negative and makes the triple invalid. Moves of up to
      // 40 either way take the old position before the start or past the end of an old file of at
      // most 60 bytes.
      t = {between(-1, 25), between(-1, 15), between(-40, 40)};
      sumX += std::max<int64_t>(t.x, 0);
      sumY += std::max<int64_t>(t.y, 0);
    }
    // From 3 bytes too few to 1 too many. A short diff block makes the copy run on into the extra
    // bytes, or past the patch's end if those do not suffice.
    const size_t diffLength = static_cast<size_t>(std::max<int64_t>(0, sumX + between(-3, 1)));
    const size_t extraLength = static_cast<size_t>(std::max<int64_t>(0, sumY + between(-3, 1)));
    std::string blocks(diffLength + extraLength, '\0');
    for (char& c : blocks) c = static_cast<char>(random());
    // One byte more than the sums cannot be reached. A smaller size can still succeed when the
    // triples meet it exactly before the last one: with sums of 10 and a final triple that writes
    // 1, a size of 9 completes without it.
    const int64_t newSize = std::max<int64_t>(0, sumX + sumY + between(-2, 1));
    const std::string patch =
        BuildPatch(triples, blocks.substr(0, diffLength), blocks.substr(diffLength), newSize);

    std::string expected;
    const bool ok = ApplyByRule(old, triples, blocks, diffLength, newSize, &expected);
    completed += ok;
    WriteFileForTest(scratch_.Path("old"), old);
    const std::string patchPath = WritePatch(PackContainer(patch));
    int error = 0;
    const int32_t streamed = ApplyPatchFile(scratch_.Path("old"), scratch_.Path("streamed"), patchPath, &error);
    const Outcome whole = Apply(scratch_.Path("old"), scratch_.Path("whole"), patchPath);
    EXPECT_EQ(ok, streamed == 0) << round;
    EXPECT_EQ(ok, whole.result == 0) << round << whole.output;
    // Files are compared only for patches that succeed: a failed streaming run may leave part of a
    // file, and "whole" may still hold the result of an earlier round.
    if (ok) {
      EXPECT_TRUE(expected == ReadFileForTest(scratch_.Path("streamed"))) << round;
      EXPECT_TRUE(expected == ReadFileForTest(scratch_.Path("whole"))) << round;
    }
    ::unlink(patchPath.c_str());
  }
  EXPECT_GT(completed, 30);  // the mix holds enough patches that succeed
}

}  // namespace
