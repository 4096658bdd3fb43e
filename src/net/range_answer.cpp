/*
 * Decides from an answer's status, Content-Range and length whether its body may go into a data
 * file at the wanted position. CheckRangeAnswer settles a 206 through ParseContentRange and a 200
 * by positions and sizes alone, and refuses other statuses; `refusal` is written only on a false
 * result. The parser walks one index through the value, which the helpers move past what they
 * read. Nothing is kept between calls.
 */
#include "net/range_answer.h"

#include <cstdint>

namespace {

// Parses a decimal number without sign at `*at`, moving past it.
bool ParseNumber(const std::string& text, size_t* at, int64_t* value) {
  size_t i = *at;
  int64_t v = 0;
  const size_t first = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Leaves room for one more digit: 922337203685477579 may still grow by a 9 without overflow,
    // 922337203685477580 is refused.
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == first) return false;
  *at = i;
  *value = v;
  return true;
}

void SkipBlanks(const std::string& text, size_t* at) {
  while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
}

}  // namespace

bool ParseContentRange(const std::string& value, int64_t* first, int64_t* last, int64_t* total) {
  size_t at = 0;
  SkipBlanks(value, &at);
  // SkipBlanks stops at the end of the text at the latest, so compare cannot throw; an empty value
  // is simply unequal.
  if (value.compare(at, 5, "bytes") != 0) return false;
  at += 5;
  if (at >= value.size() || (value[at] != ' ' && value[at] != '\t')) return false;
  SkipBlanks(value, &at);
  int64_t a = 0, b = 0, t = -1;
  if (!ParseNumber(value, &at, &a) || at >= value.size() || value[at] != '-') return false;
  ++at;
  if (!ParseNumber(value, &at, &b) || at >= value.size() || value[at] != '/') return false;
  ++at;
  if (at < value.size() && value[at] == '*') {
    ++at;
  } else if (!ParseNumber(value, &at, &t)) {
    return false;
  }
  SkipBlanks(value, &at);
  // Text left after the total refuses the value. The outputs are set only below, so a failed parse
  // leaves the caller's numbers alone.
  if (at != value.size() || b < a) return false;
  *first = a;
  *last = b;
  *total = t;
  return true;
}

bool CheckRangeAnswer(long status, const char* contentRange, int64_t contentLength, int64_t nextPosition,
                      int64_t rangeEnd, int64_t fileSize, std::string* refusal) {
  if (status == 206) {
    int64_t first = 0, last = 0, total = -1;
    if (contentRange == nullptr || !ParseContentRange(contentRange, &first, &last, &total)) {
      *refusal = "answer not written: 206 without a usable Content-Range";
      return false;
    }
    if (first != nextPosition || (total >= 0 && total != fileSize)) {
      *refusal = "answer not written: Content-Range " + std::string(contentRange) + " for bytes " +
                 std::to_string(nextPosition) + "-" + std::to_string(rangeEnd) + "/" + std::to_string(fileSize);
      return false;
    }
    return true;
  }
  if (status == 200) {
    // A 200 brings the file from byte 0 to its end, so a request that stops before fileSize - 1 is
    // refused even when it starts at 0.
    if (nextPosition != 0 || rangeEnd != fileSize - 1) {
      *refusal = "answer not written: 200 (the whole file) for bytes " + std::to_string(nextPosition) + "-" +
                 std::to_string(rangeEnd);
      return false;
    }
    if (contentLength >= 0 && contentLength != fileSize) {
      *refusal = "answer not written: 200 of " + std::to_string(contentLength) + " bytes for a file of " +
                 std::to_string(fileSize);
      return false;
    }
    return true;
  }
  *refusal = "answer not written: status " + std::to_string(status);
  return false;
}

bool IsMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
