/*
 * Computes MD5 digests of bytes in memory, of streams and of files. Update passes each full
 * 64-byte block to Transform, which mixes it into state_; a shorter rest waits in buffer_, and
 * count_ tells how many bytes wait there. Finalize sends the padding and the length through the
 * same Update, then writes state_ out as digest_. The stream and file functions feed a local Md5
 * piece by piece and hand out a digest only after reaching the end of the input.
 */
#include "util/md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Reads of this size keep the number of system calls low while the buffer
// still fits the second-level cache; far faster than small buffered reads.
constexpr size_t kReadBlock = 256 * 1024;

// `n` must lie between 1 and 31, since 0 would shift right by 32, which is undefined. The steps
// below use constants from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Copying with memcpy allows any alignment, which matters because Update passes pointers into the
// caller's bytes. The bytes 01 02 03 04 give 0x04030201 on either byte order.
inline uint32_t LoadLittleEndian(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline void StoreLittleEndian(uint32_t v, uint8_t* p) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(p, &v, sizeof v);
}

// The four round functions in forms that need fewer operations than the
// RFC's text: F and I as written there rearranged, G as a sum of two
// disjoint terms so that the additions can start before both are known.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Each step adds the word and the constant first: they do not wait for the
// previous step's result, so only the round function, one addition, the
// rotation and the last addition lie on the chain from step to step.
#define MD5_STEP(f, a, b, c, d, w, k, s) \
  do {                                   \
    (a) += (w) + (k);                    \
    (a) += f((b), (c), (d));             \
    (a) = RotateLeft((a), (s)) + (b);    \
  } while (0)

// For example, with the four bits b = 1100, c = 1010 and d = 0110 the terms are 1000 and 0100.
// Their sum 1100 equals their OR, because no bit is set in both and nothing carries.
#define MD5_STEP_G(a, b, c, d, w, k, s)    \
  do {                                     \
    (a) += (w) + (k) + ((~(d)) & (c));     \
    (a) += (d) & (b);                      \
    (a) = RotateLeft((a), (s)) + (b);      \
  } while (0)

}  // namespace

// The four start values are fixed by the MD5 standard; changing one changes every digest. A zero
// count also means that buffer_ holds nothing.
Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, count_{0, 0}, buffer_{},
             digest_{}, finalized_(false) {}

// Reads exactly 64 bytes from `block` and neither uses nor changes count_ and buffer_, so the
// caller keeps those in step.
void Md5::Transform(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  // The variables change roles instead of moving their values: successive steps update a, d, c and
  // b, and after four steps the order is back at the start. This round takes the words in order.
  MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

  // The word index now advances by 5 modulo 16, starting at 1: 1, 6, 11, 0 and so on, so each word
  // is used once.
  MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
  MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
  MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
  MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
  MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
  MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
  MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
  MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
  MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
  MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
  MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
  MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
  MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
  MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
  MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
  MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

  // Here the index starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
  MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

  // The last round starts at 0 and advances by 7 modulo 16: 0, 7, 14, 5.
  MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

  // The result is added to the old state, modulo 2^32, not stored over it. This chains the blocks
  // and keeps the mixing from simply being run backwards.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* bytes, size_t count) {
  // Returning on a zero count also keeps a null pointer away from memcpy.
  if (finalized_ || count == 0) return;
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  // Must be taken before count_ advances. After 100 bytes the count is 800 bits; 800 >> 3 is 100,
  // and the low six bits give 36 waiting bytes.
  size_t used = (count_[0] >> 3) & 0x3f;

  // The bit count is kept modulo 2^64, as the padding stores it.
  const uint64_t bits = (static_cast<uint64_t>(count_[1]) << 32 | count_[0]) +
                        (static_cast<uint64_t>(count) << 3);
  count_[0] = static_cast<uint32_t>(bits);
  count_[1] = static_cast<uint32_t>(bits >> 32);

  if (used != 0) {
    const size_t room = 64 - used;
    // With 36 bytes waiting there is room for 28. Up to 27 new bytes just wait, while 28 complete
    // the block and go on to Transform.
    if (count < room) {
      std::memcpy(buffer_ + used, input, count);
      return;
    }
    std::memcpy(buffer_ + used, input, room);
    Transform(buffer_);
    input += room;
    count -= room;
  }
  // Whole blocks straight from the caller's bytes, without copying.
  while (count >= 64) {
    Transform(input);
    input += 64;
    count -= 64;
  }
  // At most 63 bytes are left. They go to the front because whatever waited in buffer_ has already
  // been transformed.
  std::memcpy(buffer_, input, count);
}

void Md5::Finalize() {
  if (finalized_) return;
  uint8_t length[8];
  // The length is saved first because Update counts the padding too, and the digest must cover the
  // message length alone.
  StoreLittleEndian(count_[0], length);
  StoreLittleEndian(count_[1], length + 4);

  static const uint8_t kPadding[64] = {0x80};
  const size_t used = (count_[0] >> 3) & 0x3f;
  // Fills up to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it adds 53;
  // with 60 it adds 60, running into a second block. The result is 1 to 64, so kPadding is long
  // enough and the 0x80 byte is always present.
  const size_t padding = used < 56 ? 56 - used : 120 - used;
  Update(kPadding, padding);
  // These 8 bytes complete the last block, so state_ is final when it is stored below.
  Update(length, 8);

  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], digest_ + 4 * i);
  // Set last, because Update ignores its input once this is true and the padding would be lost.
  finalized_ = true;
}

std::string Md5::HexDigest() const { return Md5ToHex(digest_); }

std::string Md5ToHex(const uint8_t* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // The byte 0xa7 becomes "a7": the shift gives 10 and the mask gives 7.
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return text;
}

bool StreamMd5Hex(std::ifstream& in, std::string* digest, int64_t* count) {
  digest->clear();
  *count = 0;
  Md5 md5;
  int64_t total = 0;
  bool ok = in.is_open() && !in.bad();
  if (ok) {
    auto buffer = std::make_unique<char[]>(kReadBlock);
    while (in) {
      in.read(buffer.get(), kReadBlock);
      // The last read usually falls short and sets eof and fail, yet gcount still tells how many
      // bytes arrived. They must be hashed before the loop condition ends the loop.
      const std::streamsize got = in.gcount();
      if (got > 0) {
        md5.Update(buffer.get(), static_cast<size_t>(got));
        total += got;
      }
    }
    // The loop ends on end of file (eof and fail) or on an error (bad).
    ok = !in.bad() && in.eof();
  }
  in.close();
  if (!ok) return false;
  md5.Finalize();
  *digest = md5.HexDigest();
  *count = total;
  return true;
}

bool FileMd5Hex(const std::string& path, std::string* digest, int64_t* count) {
  digest->clear();
  *count = 0;
  int fd;
  // A signal can interrupt open before it finishes; that is no failure of the file, so the call is
  // repeated.
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // This is only a hint to read ahead. Its result is ignored because the reads work without it.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  auto buffer = std::make_unique<uint8_t[]>(kReadBlock);
  Md5 md5;
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = read(fd, buffer.get(), kReadBlock);
    // A read may return fewer bytes than asked for before the end of the file, so only a result of
    // 0 ends the loop normally. An interrupted read matches no branch and is tried again.
    if (got > 0) {
      md5.Update(buffer.get(), static_cast<size_t>(got));
      total += got;
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  // Closing before the check releases the descriptor after a failed read as well.
  close(fd);
  if (!ok) return false;
  md5.Finalize();
  *digest = md5.HexDigest();
  *count = total;
  return true;
}

bool CheckFileMd5(const std::string& path, const std::string& expected, std::string* digest,
                  int64_t* count) {
  // Returning here keeps the empty digest of an unreadable file from matching an empty `expected`.
  if (!FileMd5Hex(path, digest, count)) return false;
  return *digest == expected;
}
