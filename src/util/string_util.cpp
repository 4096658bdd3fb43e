/*
 * Cuts texts into pieces, formats a duration and keeps the flag that selects the patch-file
 * suffix. The narrow and wide split functions share one template. The flag is one for the whole
 * process, and both its setter and its readers check that they run on thread 1.
 */
#include "util/string_util.h"

#include "platform/base/thread_check.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> useSecondPatchSuffix{false};

template <typename String>
int Split(const String& text, const String& separator, std::vector<String>* pieces) {
  pieces->clear();
  if (text.empty() || separator.empty()) return 0;
  size_t start = 0;
  for (size_t pos = text.find_first_of(separator); pos != String::npos;
       pos = text.find_first_of(separator, start)) {
    pieces->push_back(text.substr(start, pos - start));
    // A match is of one character but the skip is the whole separator: with "_x", "a_b" is cut at
    // 1 and start becomes 3, the text's length, so "b" yields no piece.
    start = pos + separator.size();
  }
  // A separator that ends at (or, being longer than what is left, past) the
  // end of the text leaves no last piece.
  if (start < text.size()) pieces->push_back(text.substr(start));
  return static_cast<int>(pieces->size());
}

}  // namespace

int SplitString(const std::string& text, const std::string& separator,
                std::vector<std::string>* pieces) {
  return Split(text, separator, pieces);
}

int SplitStringW(const std::wstring& text, const std::wstring& separator,
                 std::vector<std::wstring>* pieces) {
  return Split(text, separator, pieces);
}

std::wstring FormatHms(int seconds) {
  // Without the clamp the remainder would be negative too, as in -5 % 3600 = -5.
  if (seconds < 0) seconds = 0;
  const int hours = seconds >= 3600 ? seconds / 3600 : 0;
  const int rest = seconds % 3600;
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", hours, rest / 60, rest % 60);
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

const char* GetPatchSuffix() {
  NBASE_CHECK_THREAD(1);
  return useSecondPatchSuffix ? ".zvdiff" : ".patch";
}

void SetUseSecondPatchSuffix(bool use) {
  NBASE_CHECK_THREAD(1);
  useSecondPatchSuffix = use;
}

bool UseSecondPatchSuffix() {
  NBASE_CHECK_THREAD(1);
  return useSecondPatchSuffix;
}
