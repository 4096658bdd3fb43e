// MD5 (RFC 1321) and the functions through which the launcher hashes files.
// Every file the launcher fetches, takes over or finds in the game folder is
// identified by its digest as 32 lowercase hexadecimal digits.
//
//   std::string digest; int64_t size = 0;
//   if (CheckFileMd5("./update/launcher.exe", entry.md5, &digest, &size)) ...
//
//   Md5 md5;
//   md5.Update(bytes.data(), bytes.size());
//   md5.Finalize();
//   std::string text = md5.HexDigest();
//
// Thread rules: an `Md5` object belongs to one thread at a time; the free
// functions keep no state and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

// One digest computation. Feed bytes with Update, then Finalize once; after
// that Update is ignored and the digest stays what it is.
class Md5 {
 public:
  Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* bytes, size_t count);
  // Pads, appends the bit length and produces the digest. A second call does
  // nothing.
  void Finalize();

  // The 16 digest bytes. REQUIRES: Finalize has been called.
  const uint8_t* Digest() const { return digest_; }
  // The digest as 32 lowercase hexadecimal digits. REQUIRES: Finalize.
  std::string HexDigest() const;

 private:
  void Transform(const uint8_t* block);

  uint32_t state_[4];
  uint32_t count_[2];  // bits fed so far, low word first
  uint8_t buffer_[64];
  uint8_t digest_[16];
  bool finalized_;
};

// The 16 bytes as 32 lowercase hexadecimal digits, high nibble first.
std::string Md5ToHex(const uint8_t* digest);

// Hashes the stream (opened by the caller in binary mode) from its current
// position to its end and closes it. `count` gets the number of bytes
// hashed. False, with `digest` empty and `count` 0, when a read fails: a
// digest of part of the file is never handed out.
bool StreamMd5Hex(std::ifstream& in, std::string* digest, int64_t* count);

// The same for a file named by path, read with large unbuffered reads; the
// fast form used for whole folders. False, with `digest` empty and `count`
// 0, when the file cannot be opened or read.
bool FileMd5Hex(const std::string& path, std::string* digest, int64_t* count);

// True when the file's digest text equals `expected` exactly (an expected
// digest in upper case does not match). `digest` and `count` get the file's
// digest and size whenever it could be read, whatever the comparison; an
// unopenable or unreadable file gives false, an empty digest and 0.
bool CheckFileMd5(const std::string& path, const std::string& expected, std::string* digest,
                  int64_t* count);
