/*
 * Reads version texts of three "_"-separated pieces for ranking, for display and for a strict
 * folder-name check. The number reader tolerates blanks, a sign and trailing text;
 * IsVersionFolderText rules those out by its own scan and then uses the parser only for the 32-bit
 * range. The display form needs a number in the first piece alone and copies the other two as
 * text.
 */
#include "core/version_triple.h"

#include <cstdint>
#include <vector>

#include "util/string_util.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The signed decimal number a piece begins with: leading blanks and one sign
// allowed, digits up to the first other character. False when there is no
// digit or the value does not fit a signed 32-bit integer.
bool ParseLeadingNumber(const std::string& piece, int* value) {
  size_t i = 0;
  while (i < piece.size() && IsBlank(piece[i])) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
    negative = piece[i] == '-';
    ++i;
  }
  if (i >= piece.size() || piece[i] < '0' || piece[i] > '9') return false;
  int64_t magnitude = 0;
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (piece[i] - '0');
    // Stopping inside the loop keeps a long run of digits from overflowing 64 bits. The limit is
    // 2147483648, one above INT32_MAX, so that -2147483648 can still be read.
    if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  // "2147483648" passes the loop's limit and is refused here, while "-2147483648" is accepted.
  if (signedValue > INT32_MAX || signedValue < INT32_MIN) return false;
  *value = static_cast<int>(signedValue);
  return true;
}

}  // namespace

bool ParseVersionTriple(const std::string& version, int* most, int* middle, int* least) {
  *most = *middle = *least = 0;
  std::vector<std::string> pieces;
  if (SplitString(version, "_", &pieces) != 3) return false;
  // Parsed into locals, so a bad later piece leaves all outputs at 0.
  int first, second, third;
  if (!ParseLeadingNumber(pieces[0], &first) || !ParseLeadingNumber(pieces[1], &second) ||
      !ParseLeadingNumber(pieces[2], &third)) {
    return false;
  }
  *most = first;
  *middle = third;
  *least = second;
  return true;
}

bool ParseVersionTriple(const std::string& version, VersionTriple* triple) {
  return ParseVersionTriple(version, &triple->most, &triple->middle, &triple->least);
}

std::string FormatDisplayVersion(const std::string& version) {
  std::vector<std::string> pieces;
  int n = 0;
  if (SplitString(version, "_", &pieces) != 3 || !ParseLeadingNumber(pieces[0], &n)) {
    return version;
  }
  std::string text;
  // For 1234567 this gives "1." and leaves 234567, then "23." leaving 4567, then "45" leaving 67.
  // Both upper cuts are strict, so exactly 10000 takes the "0." branch and its hundreds become
  // 100.
  if (n > 1000000) {
    text = std::to_string(n / 1000000) + ".";
    n %= 1000000;
  }
  if (n > 10000) {
    text += std::to_string(n / 10000) + ".";
    n %= 10000;
  } else {
    text += "0.";
  }
  if (n >= 100) {
    text += std::to_string(n / 100);
    n %= 100;
  } else {
    text += "0";
  }
  text += "." + std::to_string(n);
  return text + "." + pieces[2] + "." + pieces[1];
}

bool IsVersionFolderText(const std::string& version) {
  int pieces = 1;
  size_t digits = 0;
  for (const char c : version) {
    if (c == '_') {
      // Refuses an empty piece, as in "1__3"; the last piece is checked after the loop.
      if (digits == 0) return false;
      ++pieces;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (pieces != 3 || digits == 0) return false;
  // Each number must fit 32 bits.
  VersionTriple triple;
  return ParseVersionTriple(version, &triple);
}
