/*
 * Checks the MD5 hasher and the stream and file helpers beside it against fixed digests and
 * against OpenSSL. Pseudo-random input comes from fixed seeds, so a failing length can be run
 * again with the same bytes. The hasher tests call Update, Finalize and HexDigest in that order.
 * Several file tests preset the outputs with stale values, which shows whether a helper really
 * wrote them.
 */
#include "util/md5.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"

namespace {

std::string Md5OfText(const std::string& text) {
  Md5 md5;
  md5.Update(text.data(), text.size());
  md5.Finalize();
  return md5.HexDigest();
}

// OpenSSL serves as the reference the own implementation is held against.
std::string OpenSslMd5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest returns 1 on success and writes the digest's size to length. Md5ToHex gets just the
  // pointer, so the 16 bytes of an MD5 are checked here first.
  EXPECT_EQ(1, EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr));
  EXPECT_EQ(16u, length);
  return Md5ToHex(digest);
}

std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

TEST(Md5Test, Rfc1321TestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.digest, Md5OfText(c.message)) << '"' << c.message << '"';
}

// Lengths around the padding edge (55, 56, 64) and around the buffer sizes of
// the file readers, fed whole and in uneven pieces.
TEST(Md5Test, MatchesOpenSslAroundBlockEdges) {
  std::vector<size_t> lengths;
  // Lengths 0 to 200 pass the 64-byte block edge three times (64, 128, 192) and the padding edge
  // as well (55 to 56, 119 to 120, 183 to 184), where the length field no longer fits and one more
  // block is needed.
  for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (size_t edge : {1024u, 4096u, 65536u, 262144u, 1048576u}) {
    lengths.push_back(edge - 1);
    lengths.push_back(edge);
    lengths.push_back(edge + 1);
  }
  std::mt19937 random(7);
  for (size_t length : lengths) {
    const std::string bytes = RandomBytes(length, static_cast<uint32_t>(length));
    const std::string expected = OpenSslMd5(bytes);
    EXPECT_EQ(expected, Md5OfText(bytes)) << "length " << length;

    Md5 pieces;
    size_t at = 0;
    while (at < length) {
      // A piece is 0 to 149 bytes, capped so that at ends exactly on length. A piece of 0 tests an
      // empty Update, after which the loop draws again.
      const size_t piece = std::min<size_t>(length - at, random() % 150);
      pieces.Update(bytes.data() + at, piece);
      at += piece;
    }
    pieces.Finalize();
    EXPECT_EQ(expected, pieces.HexDigest()) << "length " << length << " in pieces";
  }
}

TEST(Md5Test, FinalizeOnceAndIgnoreLaterBytes) {
  Md5 md5;
  md5.Update("abc", 3);
  md5.Finalize();
  // Had these bytes or a second padding entered the state, the digest would no longer be that of
  // "abc".
  md5.Update("def", 3);
  md5.Finalize();
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", md5.HexDigest());
}

TEST(Md5FileTest, StreamAndPathAgreeWithOpenSsl) {
  ScratchFolder scratch;
  // Empty, a size that is no multiple of any read size, and several blocks.
  for (size_t size : {0u, 1025u, 300007u, 1048576u * 2 + 3}) {
    const std::string path = scratch.Path("file" + std::to_string(size));
    const std::string bytes = RandomBytes(size, static_cast<uint32_t>(size) + 1);
    WriteFileForTest(path, bytes);
    const std::string expected = OpenSslMd5(bytes);

    std::ifstream in(path, std::ios::binary);
    std::string digest;
    // Zero is the right answer for the empty file, so the count starts at -1 to show that it was
    // written.
    int64_t count = -1;
    EXPECT_TRUE(StreamMd5Hex(in, &digest, &count));
    EXPECT_EQ(expected, digest);
    EXPECT_EQ(static_cast<int64_t>(size), count);
    // The stream helper closes the stream it was given, so a caller cannot go on reading from it.
    EXPECT_FALSE(in.is_open());

    digest.clear();
    count = -1;
    EXPECT_TRUE(FileMd5Hex(path, &digest, &count));
    EXPECT_EQ(expected, digest);
    EXPECT_EQ(static_cast<int64_t>(size), count);
  }
}

TEST(Md5FileTest, StreamHashesFromItsCurrentPosition) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("f"), "xyzabc");
  std::ifstream in(scratch.Path("f"), std::ios::binary);
  // Skips "xyz", so 3 bytes remain and the digest is that of "abc"; the count is of bytes hashed,
  // not the file size of 6.
  in.seekg(3);
  std::string digest;
  int64_t count = 0;
  EXPECT_TRUE(StreamMd5Hex(in, &digest, &count));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", digest);
  EXPECT_EQ(3, count);
}

// A folder opens but cannot be read: that is a failure, never the digest of
// the empty message.
TEST(Md5FileTest, ReadErrorIsAFailure) {
  ScratchFolder scratch;
  std::ifstream in(scratch.path(), std::ios::binary);
  std::string digest = "old";
  int64_t count = 5;
  EXPECT_FALSE(StreamMd5Hex(in, &digest, &count));
  EXPECT_EQ("", digest);
  EXPECT_EQ(0, count);

  digest = "old";
  count = 5;
  // The expected digest is that of zero bytes: if the read error passed for an end of file, the
  // hash would match and the check would succeed.
  EXPECT_FALSE(CheckFileMd5(scratch.path(), "d41d8cd98f00b204e9800998ecf8427e", &digest, &count));
  EXPECT_EQ("", digest);
  EXPECT_EQ(0, count);
}

TEST(Md5FileTest, CheckFileMd5ComparesExactly) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("abc.txt");
  WriteFileForTest(path, "abc");
  const struct {
    const char* expected;
    bool match;
  } kCases[] = {
      {"900150983cd24fb0d6963f7d28e17f72", true},
      {"900150983CD24FB0D6963F7D28E17F72", false},
      {" 900150983cd24fb0d6963f7d28e17f72", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    std::string digest;
    int64_t count = 0;
    EXPECT_EQ(c.match, CheckFileMd5(path, c.expected, &digest, &count)) << c.expected;
    // The digest and the count are handed out whether or not they match.
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", digest);
    EXPECT_EQ(3, count);
  }
}

TEST(Md5FileTest, MissingOrUnreadableFile) {
  ScratchFolder scratch;
  const std::string locked = scratch.Path("locked");
  WriteFileForTest(locked, "abc");
  chmod(locked.c_str(), 0);
  // Root can read the file in spite of mode 0, and since the digest below is that of its content
  // "abc", the check would then succeed. The locked case is skipped for that user.
  const bool rootIgnoresModes = geteuid() == 0;
  for (const std::string& path : {scratch.Path("missing"), locked}) {
    if (path == locked && rootIgnoresModes) continue;
    std::string digest = "old";
    int64_t count = 9;
    EXPECT_FALSE(CheckFileMd5(path, "900150983cd24fb0d6963f7d28e17f72", &digest, &count)) << path;
    EXPECT_EQ("", digest);
    EXPECT_EQ(0, count);
  }
}

}  // namespace
