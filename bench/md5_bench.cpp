// Hashes every file below a folder and prints the throughput.
//   md5_bench <folder> [--stream]
// Without --stream the path-based reader (FileMd5Hex) is used, the one
// CheckFileMd5 and the version-map tool use; with it, StreamMd5Hex over
// std::ifstream. Prints the file count, bytes, seconds and MB/s.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "util/file_util.h"
#include "util/md5.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: md5_bench <folder> [--stream]\n");
    return 2;
  }
  const bool stream = argc > 2 && std::strcmp(argv[2], "--stream") == 0;
  std::vector<std::string> files;
  if (ListFilesRecursive(argv[1], &files, {}) < 0) {
    std::fprintf(stderr, "md5_bench: cannot list %s\n", argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  int64_t total = 0;
  int failed = 0;
  for (const std::string& path : files) {
    std::string digest;
    int64_t count = 0;
    bool ok;
    if (stream) {
      std::ifstream in(path, std::ios::binary);
      ok = StreamMd5Hex(in, &digest, &count);
    } else {
      ok = FileMd5Hex(path, &digest, &count);
    }
    if (!ok) ++failed;
    total += count;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %zu files, %lld bytes, %.3f s, %.1f MB/s%s\n",
              stream ? "StreamMd5Hex" : "FileMd5Hex", files.size(),
              static_cast<long long>(total), seconds, total / 1e6 / seconds,
              failed ? " (some files failed)" : "");
  return failed ? 1 : 0;
}
