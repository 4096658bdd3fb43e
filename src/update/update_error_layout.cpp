#include "update/update_error_layout.h"

#include <algorithm>
#include <vector>

#include "platform/os/wide_text.h"

namespace {

bool InRange(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// The marks the box gives no width: combining diacritics, Arabic vowel
// marks, Thai vowel and tone marks.
bool IsZeroWidthMark(char32_t c) {
  return InRange(c, 0x0300, 0x036F) || InRange(c, 0x064B, 0x065F) || c == 0x0670 || c == 0x0E31 ||
         InRange(c, 0x0E34, 0x0E3A) || InRange(c, 0x0E47, 0x0E4E);
}

// The marks that belong to the character before them: a cut never falls
// between the two.
bool IsCombiningMark(char32_t c) {
  return IsZeroWidthMark(c) || InRange(c, 0x1AB0, 0x1AFF) || InRange(c, 0x1DC0, 0x1DFF) ||
         InRange(c, 0x20D0, 0x20FF) || InRange(c, 0xFE20, 0xFE2F);
}

// One UTF-16 unit of the text, with the code point it belongs to.
struct Unit {
  char16_t value;
  size_t codePoint;  // index into the wide text
};

std::vector<Unit> Utf16Units(const std::wstring& text) {
  std::vector<Unit> units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = static_cast<char32_t>(text[i]);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      const char32_t v = c - 0x10000;
      units.push_back({static_cast<char16_t>(0xD800 + (v >> 10)), i});
      units.push_back({static_cast<char16_t>(0xDC00 + (v & 0x3FF)), i});
    } else {
      units.push_back({static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c), i});
    }
  }
  return units;
}

// The number of code points to keep when the first `unitCount` units are
// kept: never half a surrogate pair, never a character without the marks
// that follow it.
size_t CutPoint(const std::wstring& text, const std::vector<Unit>& units, size_t unitCount) {
  size_t keep = unitCount < units.size() ? units[unitCount].codePoint : text.size();
  while (keep > 0 && keep < text.size() && IsCombiningMark(static_cast<char32_t>(text[keep]))) --keep;
  return keep;
}

std::wstring Join(const std::vector<std::wstring>& pieces, size_t count) {
  std::wstring joined;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) joined += L'\n';
    joined += pieces[i];
  }
  return joined;
}

}  // namespace

int UpdateErrorUnitWidth(char16_t unit) {
  const char32_t c = unit;
  if (IsZeroWidthMark(c)) return 0;
  if (InRange(c, 0x2E80, 0xA4CF) || InRange(c, 0xAC00, 0xD7A3) || InRange(c, 0xFF00, 0xFFEF)) return 20;
  return 10;
}

FittedMainText FitUpdateErrorMain(const std::wstring& text) {
  const std::vector<Unit> units = Utf16Units(text);
  FittedMainText fitted;
  int lineWidth = 0;
  bool blankSeen = false;
  int sinceBlank = 0;
  for (size_t j = 0; j < units.size(); ++j) {
    const int t = UpdateErrorUnitWidth(units[j].value);
    if (t + lineWidth > kUpdateErrorLineWidth) {
      if (fitted.lines == kUpdateErrorMaxLines) {
        const size_t keepUnits = j > 3 ? j - 3 : 0;
        fitted.text = text.substr(0, CutPoint(text, units, keepUnits)) + L"...";
        return fitted;
      }
      ++fitted.lines;
      // A narrow character carries the word in hand to the new line; a wide
      // one, or a line without blanks, breaks where it stands.
      lineWidth = (t < 20 && blankSeen) ? sinceBlank : 0;
    }
    lineWidth += t;
    if (units[j].value == u' ') {
      blankSeen = true;
      sinceBlank = 0;
    } else {
      sinceBlank += t;
    }
    if (t >= 20) blankSeen = false;
  }
  fitted.text = text;
  return fitted;
}

int DetailLineLimit(int lines) {
  const int n = (420 - 28 * lines) / 19;
  return std::clamp(n, 0, kUpdateErrorMaxDetailLines);
}

std::wstring DetailFileNames(const std::wstring& detail, int limit) {
  std::vector<std::wstring> names;
  size_t start = 0;
  while (start <= detail.size()) {
    size_t end = detail.find(L'\n', start);
    if (end == std::wstring::npos) end = detail.size();
    std::wstring piece = detail.substr(start, end - start);
    const size_t slash = piece.find_last_of(L"/\\");
    if (slash != std::wstring::npos) piece.erase(0, slash + 1);
    if (!piece.empty()) names.push_back(std::move(piece));
    start = end + 1;
  }
  if (limit <= 0 || names.empty()) return std::wstring();
  const size_t n = static_cast<size_t>(limit);
  if (names.size() <= n) return Join(names, names.size());
  if (n == 1) return names.front() + L" ...";
  return Join(names, n - 1) + L"\n...";
}

UpdateErrorTexts ComposeUpdateError(int32_t errorCode, const std::string& errorText, const std::string& detail,
                                    const std::string& extraText, const std::wstring& standardMain) {
  UpdateErrorTexts texts;
  const std::wstring text = os::Utf8ToWide(errorText);
  texts.main = extraText.empty() ? standardMain : os::Utf8ToWide(extraText);
  // A code without a text stands alone, with no line break after it.
  texts.composed = text;
  if (errorCode != 0) texts.composed = std::to_wstring(errorCode) + (text.empty() ? L"" : L"\n" + text);
  if (!detail.empty()) texts.composed += L"(" + os::Utf8ToWide(detail) + L")";
  texts.boxDetail = texts.composed;
  if (!extraText.empty()) {
    if (!text.empty()) texts.main += L" (" + text + L")";
    const FittedMainText fitted = FitUpdateErrorMain(texts.main);
    texts.main = fitted.text;
    texts.boxDetail = DetailFileNames(os::Utf8ToWide(detail), DetailLineLimit(fitted.lines));
  }
  return texts;
}
