// The patch appliers against the public bspatch on one large pair of files.
//   patch_bench make-pair <old> <new> <megabytes>
//       writes a pseudo-random old file and a new one with scattered
//       changes: altered bytes every few hundred KB, insertions, deletions
//       and blocks moved about (the same files for the same size)
//   patch_bench compare <old> <new> <container> <bsdiff-patch> <work-folder> [runs]
//       applies the change with the streaming applier, the whole-file
//       applier and bspatch, each in a child process `runs` times (3 when
//       not given), checks every result against <new> and prints the best
//       wall time and the peak memory of each, with their ratios to bspatch
//   patch_bench apply-stream|apply-whole <old> <new> <container>
//       one apply in this process (what compare runs as its children)
//   patch_bench empty-triples <work-folder>
//       a hostile container of about 1 MiB holding nothing but triples that
//       write nothing (some 40 million): how long the streaming applier
//       takes to refuse it
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "update/patch_memory_applier.h"
#include "update/patch_stream_applier.h"

extern char** environ;

namespace {

// xorshift64*: fast, and the same bytes on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed | 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  void Fill(char* out, size_t count) {
    for (size_t i = 0; i < count; i += 8) {
      const uint64_t word = Next();
      std::memcpy(out + i, &word, std::min<size_t>(8, count - i));
    }
  }

 private:
  uint64_t state_;
};

bool WriteAll(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Compares two files in pieces, so that this process stays small: a child
// started from it begins with its peak memory.
bool SameFiles(const std::string& a, const std::string& b) {
  FILE* first = std::fopen(a.c_str(), "rb");
  FILE* second = std::fopen(b.c_str(), "rb");
  bool same = first != nullptr && second != nullptr;
  std::vector<char> one(1 << 20), two(1 << 20);
  while (same) {
    const size_t n = std::fread(one.data(), 1, one.size(), first);
    const size_t m = std::fread(two.data(), 1, two.size(), second);
    same = n == m && std::memcmp(one.data(), two.data(), n) == 0 && !std::ferror(first) && !std::ferror(second);
    if (n == 0) break;
  }
  if (first != nullptr) std::fclose(first);
  if (second != nullptr) std::fclose(second);
  return same;
}

int MakePair(const std::string& oldPath, const std::string& newPath, int64_t megabytes) {
  const size_t size = static_cast<size_t>(megabytes) << 20;
  Random random(0x5eed);
  std::string old(size, '\0');
  random.Fill(old.data(), size);

  // Blocks of 1 to 3 MiB; every eleventh swaps with the one five further on.
  std::vector<std::pair<size_t, size_t>> blocks;
  for (size_t at = 0; at < size;) {
    const size_t length = std::min(size - at, static_cast<size_t>((1 << 20) + random.Below(2 << 20)));
    blocks.emplace_back(at, length);
    at += length;
  }
  for (size_t i = 0; i + 5 < blocks.size(); i += 11) std::swap(blocks[i], blocks[i + 5]);

  std::string changed;
  changed.reserve(size + size / 64);
  for (const auto& [start, length] : blocks) {
    std::string block = old.substr(start, length);
    for (size_t at = random.Below(300000); at < block.size(); at += 100000 + random.Below(400000)) {
      const size_t run = 1 + random.Below(64);
      for (size_t k = at; k < std::min(block.size(), at + run); ++k) block[k] = static_cast<char>(block[k] + 1);
    }
    if (random.Below(4) == 0) {  // a deletion inside the block
      const size_t cut = random.Below(block.size() / 2);
      block.erase(cut, std::min(block.size() - cut, static_cast<size_t>(1 + random.Below(8192))));
    }
    changed += block;
    if (random.Below(3) == 0) {  // an insertion after it
      std::string inserted(1 + random.Below(16384), '\0');
      random.Fill(inserted.data(), inserted.size());
      changed += inserted;
    }
  }
  if (!WriteAll(oldPath, old) || !WriteAll(newPath, changed)) {
    std::fprintf(stderr, "patch_bench: cannot write the pair\n");
    return 1;
  }
  std::printf("old %zu bytes, new %zu bytes, %zu blocks\n", old.size(), changed.size(), blocks.size());
  return 0;
}

struct Measure {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// Runs the argument vector as a child and measures its wall time and peak
// resident memory.
Measure RunChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  Measure measure;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return measure;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return measure;
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.peakKb = usage.ru_maxrss;
  measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measure;
}

int Compare(const std::string& self, const std::string& oldPath, const std::string& newPath,
            const std::string& container, const std::string& bsdiffPatch, const std::string& work, int runs) {
  struct Peer {
    const char* name;
    std::vector<std::string> argv;
    std::string output;
    Measure best;
  };
  std::vector<Peer> peers = {
      {"streaming applier (ApplyPatchFile)", {self, "apply-stream", oldPath, work + "/stream.out", container},
       work + "/stream.out", {}},
      {"whole-file applier (ApplyPatchWhole)", {self, "apply-whole", oldPath, work + "/whole.out", container},
       work + "/whole.out", {}},
      {"bspatch", {"bspatch", oldPath, work + "/bspatch.out", bsdiffPatch}, work + "/bspatch.out", {}},
  };
  int status = 0;
  // Rounds interleave the peers so that none profits from a warmer cache.
  for (int round = 0; round < runs; ++round) {
    for (Peer& peer : peers) {
      const Measure m = RunChild(peer.argv);
      if (!m.ok || !SameFiles(peer.output, newPath)) {
        std::fprintf(stderr, "patch_bench: %s failed or made a wrong file\n", peer.name);
        status = 1;
      }
      if (round == 0 || m.seconds < peer.best.seconds) peer.best.seconds = m.seconds;
      peer.best.peakKb = std::max(peer.best.peakKb, m.peakKb);
      ::unlink(peer.output.c_str());
    }
  }
  struct stat oldStat{}, newStat{};
  ::stat(oldPath.c_str(), &oldStat);
  ::stat(newPath.c_str(), &newStat);
  std::printf("old file %lld bytes, new file %lld bytes; best of %d runs, peak memory the largest seen\n",
              static_cast<long long>(oldStat.st_size), static_cast<long long>(newStat.st_size), runs);
  const Peer& reference = peers.back();
  for (const Peer& peer : peers) {
    std::printf("%-38s %8.3f s  %8.1f MiB   time x%.2f  memory x%.2f of bspatch\n", peer.name, peer.best.seconds,
                peer.best.peakKb / 1024.0, peer.best.seconds / reference.best.seconds,
                static_cast<double>(peer.best.peakKb) / static_cast<double>(reference.best.peakKb));
  }
  return status;
}

// Writes a container whose zlib stream, about 1 MiB, inflates to a
// "BSDIFN40" patch of a 16-byte new file followed by nothing but zeros (the
// triples 0, 0, 0), and times the streaming applier on it.
int EmptyTriples(const std::string& work) {
  constexpr size_t kPackedTarget = 1 << 20;
  std::string header = "BSDIFN40";
  auto number = [](uint32_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
  };
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return 1;
  std::string packed;
  std::vector<char> out(1 << 16);
  const std::vector<char> zeros(1 << 20, '\0');
  uint64_t unpacked = 0;
  auto feed = [&](const char* bytes, size_t count, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream.avail_in = static_cast<uInt>(count);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      packed.append(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    unpacked += count;
  };
  // The control length is not read by the loop; 0 keeps the header valid.
  header += number(0) + number(0) + number(16);
  feed(header.data(), header.size(), Z_NO_FLUSH);
  while (packed.size() < kPackedTarget && unpacked < 0x7fff0000u - zeros.size()) {
    feed(zeros.data(), zeros.size(), Z_NO_FLUSH);
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  const std::string container = number(static_cast<uint32_t>(unpacked)).substr(0, 4) +
                                number(static_cast<uint32_t>(packed.size())).substr(0, 4) + packed;
  const std::string oldPath = work + "/empty-triples.old", newPath = work + "/empty-triples.new";
  const std::string containerPath = work + "/empty-triples.container";
  if (!WriteAll(oldPath, std::string(16, 'o')) || !WriteAll(containerPath, container)) return 1;
  const auto start = std::chrono::steady_clock::now();
  int error = 0;
  const int32_t result = ApplyPatchFile(oldPath, newPath, containerPath, &error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("empty triples: container %zu bytes (%llu bytes of patch, %llu triples): result %d, error %d, %.3f s\n",
              container.size(), static_cast<unsigned long long>(unpacked),
              static_cast<unsigned long long>((unpacked - 32) / 24), result, error, seconds);
  ::unlink(oldPath.c_str());
  ::unlink(newPath.c_str());
  ::unlink(containerPath.c_str());
  return result == kPatchApplied ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make-pair" && argc == 5) return MakePair(argv[2], argv[3], std::atoll(argv[4]));
  if (mode == "apply-stream" && argc == 5) {
    int error = 0;
    const int32_t result = ApplyPatchFile(argv[2], argv[3], argv[4], &error);
    if (result != kPatchApplied) std::fprintf(stderr, "ApplyPatchFile: %d (error %d)\n", result, error);
    return result == kPatchApplied ? 0 : 1;
  }
  if (mode == "apply-whole" && argc == 5) return ApplyPatchWhole(argv[2], argv[3], argv[4]) == 0 ? 0 : 1;
  if (mode == "empty-triples" && argc == 3) return EmptyTriples(argv[2]);
  if (mode == "compare" && (argc == 7 || argc == 8)) {
    return Compare(argv[0], argv[2], argv[3], argv[4], argv[5], argv[6], argc == 8 ? std::atoi(argv[7]) : 3);
  }
  std::fprintf(stderr,
               "usage: patch_bench make-pair <old> <new> <megabytes>\n"
               "       patch_bench compare <old> <new> <container> <bsdiff-patch> <work-folder> [runs]\n"
               "       patch_bench apply-stream|apply-whole <old> <new> <container>\n"
               "       patch_bench empty-triples <work-folder>\n");
  return 2;
}
