// The checks a range transfer's answer passes before a byte of it reaches
// the data file: only a 206 whose Content-Range starts at the range's next
// byte (and names the file's size, when it names one), or a 200 for a
// request of the whole file, is written. An error page, a server that
// ignores Range, or a range that starts elsewhere never ends up inside a
// game file.
//
//   std::string refusal;
//   if (!CheckRangeAnswer(206, "bytes 100-199/1000", 100, 100, 199, 1000, &refusal)) ...
//
// Thread rules: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

// Parses a Content-Range value "bytes FIRST-LAST/TOTAL" (TOTAL may be "*",
// given as -1). False for anything else, also for LAST below FIRST.
bool ParseContentRange(const std::string& value, int64_t* first, int64_t* last, int64_t* total);

// Whether the answer to a request for the bytes nextPosition..rangeEnd of a
// file of fileSize bytes may be written. `contentRange` is the answer's
// Content-Range value (null without one), `contentLength` its body length
// (-1 unknown). On false `refusal` says why, in a line for the player's
// error detail.
bool CheckRangeAnswer(long status, const char* contentRange, int64_t contentLength, int64_t nextPosition,
                      int64_t rangeEnd, int64_t fileSize, std::string* refusal);

// True for 32 lowercase hexadecimal digits.
bool IsMd5Text(const std::string& text);
