/*
 * Walks a text once from left to right and copies it to a new one, filling in placeholders as it
 * meets them; a second function replaces a fixed text in place.
 */
#include "util/text_substitution.h"

std::wstring SubstituteArguments(const std::wstring& text, const std::vector<std::wstring>& arguments,
                                 size_t maxLength) {
  std::wstring result;
  size_t next = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != L'%') {
      result += text[i++];
      continue;
    }
    // The pair is tested first and skipped whole, so "%%ls" gives "%ls" and takes no argument.
    if (text.compare(i, 2, L"%%") == 0) {
      result += L'%';
      i += 2;
    } else if (text.compare(i, 3, L"%ls") == 0 || text.compare(i, 2, L"%s") == 0) {
      if (next < arguments.size()) result += arguments[next];
      ++next;
      i += text[i + 1] == L'l' ? 3 : 2;
    } else {
      result += text[i++];
    }
  }
  if (result.size() > maxLength) result.resize(maxLength);
  return result;
}

void ReplaceAllW(std::wstring* text, const std::wstring& from, const std::wstring& to) {
  if (text == nullptr || from.empty()) return;
  size_t at = 0;
  while ((at = text->find(from, at)) != std::wstring::npos) {
    text->replace(at, from.size(), to);
    // Stepping over the inserted text keeps a replacement that contains from, such as "a" to "aa",
    // from looping without end.
    at += to.size();
  }
}
