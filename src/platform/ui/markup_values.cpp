/*
 * Turns the text of skin attributes into numbers, sizes, rectangles, colours, image descriptions
 * and lists. Nothing here reports an error by failing: unusable text gives zero, nullopt or
 * whatever was read before the trouble. ParseInt is the base, ParsePixels bounds it, and ParseSize
 * and ParseRect build on that. ParseImageDescriptor hands its quoted values back to these parsers.
 */
#include "platform/ui/markup_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "platform/ui/text_style.h"

namespace ui {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

// Reads blanks, one sign and digits, then stops, so trailing text is ignored. `consumed` counts
// all three: " -12px" gives -12 and 4. It is 0 when there are no digits, which tells a missing
// number from a written 0.
int ParseInt(std::wstring_view text, size_t* consumed) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
    negative = text[i] == L'-';
    ++i;
  }
  size_t digitsAt = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    // Once past INT_MAX the remaining digits are skipped but still consumed, so the 64-bit value
    // cannot overflow. "99999999999" stops growing at 9999999999 and ends as INT_MAX.
    if (value <= INT_MAX) value = value * 10 + (text[i] - L'0');
    ++i;
  }
  if (i == digitsAt) {
    if (consumed) *consumed = 0;
    return 0;
  }
  if (consumed) *consumed = i;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double ParseReal(std::wstring_view text) {
  // wcstod needs a terminating null, which a view does not promise.
  std::wstring s(text);
  wchar_t* end = nullptr;
  double v = std::wcstod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return 0;
  return v;
}

int ParsePixels(std::wstring_view text, size_t* consumed) {
  // `consumed` still covers all the digits when the value is cut to the bound.
  return std::clamp(ParseInt(text, consumed), -kMaxPixelValue, kMaxPixelValue);
}

// Exact match: "True" and "1" are false.
bool ParseBool(std::wstring_view text) { return text == L"true"; }

// nullopt is given for negative numbers such as "-5", so the caller can keep the old size.
std::optional<int> ParseSize(std::wstring_view text) {
  if (text == L"stretch") return kSizeStretch;
  if (text == L"auto") return kSizeAuto;
  int v = ParsePixels(text);
  if (v < 0) return std::nullopt;
  return v;
}

Rect ParseRect(std::wstring_view text) {
  int values[4] = {0, 0, 0, 0};
  size_t pos = 0;
  // `pos` may equal the length after a final comma; substr then gives an empty view and the loop
  // ends at `used == 0`. Numbers not reached stay 0: "36" gives {36, 0, 0, 0}.
  for (int k = 0; k < 4 && pos <= text.size(); ++k) {
    size_t used = 0;
    values[k] = ParsePixels(text.substr(pos), &used);
    if (used == 0) break;
    pos += used;
    // A comma must follow the number directly, so "1 ,2" ends after 1; blanks after a comma are
    // accepted.
    if (pos >= text.size() || text[pos] != L',') break;
    ++pos;
  }
  return Rect{values[0], values[1], values[2], values[3]};
}

Insets ParseInsets(std::wstring_view text) {
  Rect r = ParseRect(text);
  return Insets{r.left, r.top, r.right, r.bottom};
}

Size ParseSizePair(std::wstring_view text) {
  Rect r = ParseRect(text);
  return Size{r.left, r.top};
}

std::optional<uint32_t> ParseHexColor(std::wstring_view text) {
  if (text.size() < 2) return std::nullopt;
  uint32_t value = 0;
  size_t digits = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    wchar_t c = text[i];
    uint32_t d;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else break;
    // With more than eight digits the earliest are shifted out and the last eight remain.
    value = (value << 4) | d;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

ImageDescriptor ParseImageDescriptor(std::wstring_view text) {
  ImageDescriptor d;
  // Text without "=" is a plain path; with one it is read as key='value' pairs.
  if (text.find(L'=') == std::wstring_view::npos) {
    d.file = std::wstring(text);
    return d;
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t eq = text.find(L'=', i);
    if (eq == std::wstring_view::npos) break;
    std::wstring_view key = text.substr(i, eq - i);
    while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
    size_t q = eq + 1;
    while (q < text.size() && IsBlank(text[q])) ++q;
    if (q >= text.size() || (text[q] != L'\'' && text[q] != L'"')) break;
    wchar_t quote = text[q];
    // The closing quote must match the opening one, so the other kind can stand inside the value.
    size_t close = text.find(quote, q + 1);
    if (close == std::wstring_view::npos) break;
    std::wstring_view value = text.substr(q + 1, close - q - 1);
    i = close + 1;
    if (key == L"file" || key == L"res") {
      d.file = std::wstring(value);
    } else if (key == L"dest") {
      d.dest = ParseRect(value);
    } else if (key == L"destscale") {
      d.destScale = ParseBool(value);
    } else if (key == L"source") {
      d.source = ParseRect(value);
    } else if (key == L"corner") {
      d.corner = ParseInsets(value);
    } else if (key == L"fade") {
      d.fade = std::clamp(ParseInt(value), 0, 255);
    } else if (key == L"xtiled") {
      d.xtiled = ParseBool(value);
    } else if (key == L"ytiled") {
      d.ytiled = ParseBool(value);
    } else if (key == L"playcount") {
      d.playcount = ParseInt(value);
    }
  }
  return d;
}

// Stricter than the image form: no blanks around "=" and exactly one space between pairs. The
// first departure ends the list, and the pairs before it are kept.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(std::wstring_view text) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find(L'=', i);
    if (eq == std::wstring_view::npos || eq == i) break;
    std::wstring_view name = text.substr(i, eq - i);
    if (name.find_first_of(L" \t\r\n'\"") != std::wstring_view::npos) break;
    size_t q = eq + 1;
    if (q >= text.size() || (text[q] != L'\'' && text[q] != L'"')) break;
    size_t close = text.find(text[q], q + 1);
    if (close == std::wstring_view::npos) break;
    out.emplace_back(std::wstring(name), std::wstring(text.substr(q + 1, close - q - 1)));
    i = close + 1;
    if (i >= text.size()) break;
    if (text[i] != L' ') break;
    ++i;
  }
  return out;
}

std::vector<std::wstring> SplitWords(std::wstring_view text) {
  std::vector<std::wstring> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // Trailing blanks leave an empty range, which is not a word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Words are found as substrings and tested in this fixed order, whatever their order in the text:
// "vcenter" also counts as "center", and "right center" ends as right, because the later test
// clears the centre bit.
uint32_t ApplyAlignWords(uint32_t style, std::wstring_view value) {
  auto has = [&](std::wstring_view word) { return value.find(word) != std::wstring_view::npos; };
  if (has(L"left")) style &= ~(kTextCenter | kTextRight | kTextVCenter | kTextSingleLine);
  if (has(L"center")) style |= kTextCenter;
  if (has(L"right")) {
    style &= ~(kTextLeft | kTextCenter | kTextVCenter | kTextSingleLine);
    style |= kTextRight;
  }
  if (has(L"top")) {
    style &= ~(kTextBottom | kTextVCenter);
    style |= kTextTop | kTextSingleLine;
  }
  if (has(L"vcenter")) style |= kTextVCenter | kTextCenter | kTextSingleLine;
  if (has(L"bottom")) style |= kTextBottom | kTextSingleLine;
  return style;
}

}  // namespace ui
