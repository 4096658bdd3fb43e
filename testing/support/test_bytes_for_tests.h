// Test support: file contents that differ from file to file and from
// position to position, and the MD5 text of bytes held in memory.
//
//   const std::string bytes = TestBytes(300000, 7);
//   manager.DownloadFile(servers, "a.bin", "./update/a.bin", Md5Of(bytes), bytes.size(), ...);
//
// Header-only so that it never becomes part of a product library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/md5.h"

// `size` bytes from a xorshift sequence started by `seed`.
inline std::string TestBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  return bytes;
}

// The 32 lowercase hexadecimal digits of the MD5 of `bytes`.
inline std::string Md5Of(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Finalize();
  return md5.HexDigest();
}
