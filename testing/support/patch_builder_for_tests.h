// Test support: hand-built "BSDIFN40" patches and patch containers, files in
// a scratch folder, and a way to run the public bsdiff tools.
//
//   std::string patch = BuildPatch({{3, 2, 0}}, "\x01\x01\x01", "xy", 5);
//   WriteFileForTest(scratch.Path("p.patch"), PackContainer(patch));
//   int status = RunProgramForTest({"bsdiff", oldPath, newPath, bsdiffPath});
//
// The encoders here are written from the format, apart from the decoder in
// patch_format.cpp, so that the tests hold one against the other.
// Header-only; used from the test's own thread.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

// One number in the 32-bit form: the magnitude in bytes 0 to 3, bytes 4 to 6
// as given, the sign in bit 7 of byte 7.
inline std::string PatchNumberBytes(uint32_t low, bool negative, uint8_t filler = 0) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((low >> (8 * i)) & 0xff);
  bytes[4] = bytes[5] = static_cast<char>(filler);
  bytes[6] = static_cast<char>(filler);
  bytes[7] = static_cast<char>(negative ? 0x80 : 0);
  return bytes;
}

inline std::string PatchNumber(int64_t value) {
  return PatchNumberBytes(static_cast<uint32_t>(value < 0 ? -value : value), value < 0);
}

struct PatchTriple {
  int64_t x;
  int64_t y;
  int64_t z;
};

inline std::string ControlBlock(const std::vector<PatchTriple>& triples) {
  std::string control;
  for (const PatchTriple& t : triples) control += PatchNumber(t.x) + PatchNumber(t.y) + PatchNumber(t.z);
  return control;
}

// A patch with the given raw header numbers and blocks.
inline std::string BuildPatchRaw(const std::string& magic, const std::string& controlLength,
                                 const std::string& diffLength, const std::string& newSize,
                                 const std::string& body) {
  return magic + controlLength + diffLength + newSize + body;
}

// A well-formed patch: the header's lengths are those of the blocks.
inline std::string BuildPatch(const std::vector<PatchTriple>& triples, const std::string& diff,
                              const std::string& extra, int64_t newSize) {
  const std::string control = ControlBlock(triples);
  return BuildPatchRaw("BSDIFN40", PatchNumber(static_cast<int64_t>(control.size())),
                       PatchNumber(static_cast<int64_t>(diff.size())), PatchNumber(newSize),
                       control + diff + extra);
}

inline std::string LittleEndian32ForTest(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

inline std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                           reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())));
  packed.resize(size);
  return packed;
}

// A container with the given sizes in front of `packed`.
inline std::string ContainerWith(uint32_t unpacked, uint32_t packedSize, const std::string& packed) {
  return LittleEndian32ForTest(unpacked) + LittleEndian32ForTest(packedSize) + packed;
}

// The container the server ships for `patch`.
inline std::string PackContainer(const std::string& patch) {
  const std::string packed = Deflate(patch);
  return ContainerWith(static_cast<uint32_t>(patch.size()), static_cast<uint32_t>(packed.size()), packed);
}

// Runs the program (looked up in PATH) with the arguments and waits for it.
// Returns its exit status, or -1 when it could not be started or did not
// exit normally.
inline int RunProgramForTest(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
