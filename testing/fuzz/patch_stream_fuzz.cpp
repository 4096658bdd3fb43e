// Fuzzes the streaming applier on memory-backed files: the input is a bare
// binary patch applied by ApplyPatchStream between two memfd files, in
// pieces of 512 bytes; whenever it can be held in memory, the whole-file
// applier must give the same answer and the same new file. The input is
// also packed into a container for ApplyPatchFile on the same files.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "update/patch_block_stream.h"
#include "update/patch_format.h"
#include "update/patch_memory_applier.h"
#include "update/patch_stream_applier.h"

namespace {

constexpr int64_t kMaxNewSize = 1 << 22;

int g_patchFd = -1;
int g_oldFd = -1;
int g_newFd = -1;
std::string g_old;

int MemoryFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void Refill(int fd, const void* bytes, size_t size) {
  if (::ftruncate(fd, 0) != 0) std::abort();
  if (size > 0 && ::pwrite(fd, bytes, size, 0) != static_cast<ssize_t>(size)) std::abort();
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

std::string FileBytes(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) std::abort();
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  if (!bytes.empty() && ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  // Small pieces keep the two buffers small and make copies span pieces.
  static ScopedPatchPieceSizeForTesting piece(512);
  g_patchFd = MemoryFile("patch");
  g_oldFd = MemoryFile("old");
  g_newFd = MemoryFile("new");
  uint32_t state = 777;
  g_old.resize(5000);
  for (char& c : g_old) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  Refill(g_oldFd, g_old.data(), g_old.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* patch = size > 0 ? data : nullptr;
  const int64_t length = static_cast<int64_t>(size);
  PatchHeader header;
  const bool valid = ReadPatchHeader(patch, length, &header);
  const int64_t newSize = valid ? header.newSize : 0;

  Refill(g_newFd, nullptr, 0);
  int error = 0;
  const int32_t streamed =
      ApplyPatchStream(g_oldFd, static_cast<int64_t>(g_old.size()), g_newFd, newSize, patch, length, &error);
  if ((streamed == 0) != (error == 0)) std::abort();

  if (valid && newSize <= kMaxNewSize && newSize <= MaxNewSizeOfPatch(header, length)) {
    std::vector<uint8_t> out(static_cast<size_t>(newSize));
    const int whole = ApplyPatchMemory(reinterpret_cast<const uint8_t*>(g_old.data()),
                                       static_cast<int64_t>(g_old.size()), out.data(), newSize, patch, length);
    if ((whole == 0) != (streamed == 0)) std::abort();
    if (whole == 0) {
      const std::string written = FileBytes(g_newFd);
      if (written.size() != out.size() || (newSize > 0 && std::memcmp(written.data(), out.data(), out.size()) != 0)) {
        std::abort();
      }
    }
  } else if (valid && newSize > MaxNewSizeOfPatch(header, length) && streamed == 0) {
    std::abort();  // a new file longer than the patch can supply was "completed"
  }

  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> container(8 + packedSize);
  if (compress(container.data() + 8, &packedSize, data, static_cast<uLong>(size)) != Z_OK) std::abort();
  for (int i = 0; i < 4; ++i) {
    container[i] = static_cast<uint8_t>(size >> (8 * i));
    container[4 + i] = static_cast<uint8_t>(packedSize >> (8 * i));
  }
  Refill(g_patchFd, container.data(), 8 + packedSize);
  const int32_t filed = ApplyPatchFile(ProcPath(g_oldFd), ProcPath(g_newFd), ProcPath(g_patchFd), &error);
  // The header is checked before the stream sees it; otherwise both agree.
  if (valid && filed != streamed) std::abort();
  return 0;
}
