// Fuzzes the container reader and the whole-file applier: the input is read
// as a patch container (ReadPatchContainer, then ApplyPatchMemory on what it
// yields), as a bare binary patch (ApplyPatchMemory), and packed into a
// container the whole-file applier reads from a memory-backed file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "update/patch_container.h"
#include "update/patch_format.h"
#include "update/patch_memory_applier.h"

namespace {

// New files above this are not tried in memory (the patch cannot supply more
// than twice its length anyway).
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

void ApplyInMemory(const uint8_t* patch, int64_t length) {
  PatchHeader header;
  int64_t newSize = 0;
  if (ReadPatchHeader(patch, length, &header)) {
    if (header.newSize > MaxNewSizeOfPatch(header, length) || header.newSize > kMaxNewSize) return;
    newSize = header.newSize;
  }
  std::vector<uint8_t> out(static_cast<size_t>(newSize));
  ApplyPatchMemory(reinterpret_cast<const uint8_t*>(g_old.data()), static_cast<int64_t>(g_old.size()), out.data(),
                   newSize, patch, length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The appliers' messages would only flood the log.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  g_patchFd = MemoryFile("patch");
  g_oldFd = MemoryFile("old");
  g_newFd = MemoryFile("new");
  uint32_t state = 12345;
  g_old.resize(3000);
  for (char& c : g_old) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  Refill(g_oldFd, g_old.data(), g_old.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Refill(g_patchFd, data, size);
  std::unique_ptr<uint8_t[]> patch;
  int64_t length = 0;
  int error = 0;
  if (ReadPatchContainer(g_patchFd, &patch, &length, &error) == kPatchContainerRead) {
    ApplyInMemory(patch.get(), length);
  }

  ApplyInMemory(size > 0 ? data : nullptr, static_cast<int64_t>(size));

  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> container(8 + packedSize);
  if (compress(container.data() + 8, &packedSize, data, static_cast<uLong>(size)) != Z_OK) std::abort();
  for (int i = 0; i < 4; ++i) {
    container[i] = static_cast<uint8_t>(size >> (8 * i));
    container[4 + i] = static_cast<uint8_t>(packedSize >> (8 * i));
  }
  Refill(g_patchFd, container.data(), 8 + packedSize);
  ApplyPatchWhole(ProcPath(g_oldFd), ProcPath(g_newFd), ProcPath(g_patchFd));
  return 0;
}
