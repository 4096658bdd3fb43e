/*
 * Cuts a text into lines and each line into units that are drawn one by one. LayoutEffectText
 * splits at line feeds, tests the whole text once for Arabic, and then takes one of two paths for
 * its lines. On the Arabic path ShapeArabicText groups letters in logical order and the finished
 * units are reversed; on the other path characters are taken singly or with one Thai mark. The
 * joining table only decides where groups end: units hold the original characters, not the
 * presentation forms.
 */
#include "platform/ui/effect_text_layout.h"

#include <algorithm>
#include <iterator>

namespace ui {

namespace {

// U+0621 to U+063A, U+0640 and U+0641 to U+064A with their presentation
// forms: letter, isolated, initial, medial, final.
constexpr ArabicLetter kArabicLetters[] = {
    {0x0621, 0xFE80, 0, 0, 0},           {0x0622, 0xFE81, 0, 0, 0xFE82},
    {0x0623, 0xFE83, 0, 0, 0xFE84},      {0x0624, 0xFE85, 0, 0, 0xFE86},
    {0x0625, 0xFE87, 0, 0, 0xFE88},      {0x0626, 0xFE89, 0xFE8B, 0xFE8C, 0xFE8A},
    {0x0627, 0xFE8D, 0, 0, 0xFE8E},      {0x0628, 0xFE8F, 0xFE91, 0xFE92, 0xFE90},
    {0x0629, 0xFE93, 0, 0, 0xFE94},      {0x062A, 0xFE95, 0xFE97, 0xFE98, 0xFE96},
    {0x062B, 0xFE99, 0xFE9B, 0xFE9C, 0xFE9A}, {0x062C, 0xFE9D, 0xFE9F, 0xFEA0, 0xFE9E},
    {0x062D, 0xFEA1, 0xFEA3, 0xFEA4, 0xFEA2}, {0x062E, 0xFEA5, 0xFEA7, 0xFEA8, 0xFEA6},
    {0x062F, 0xFEA9, 0, 0, 0xFEAA},      {0x0630, 0xFEAB, 0, 0, 0xFEAC},
    {0x0631, 0xFEAD, 0, 0, 0xFEAE},      {0x0632, 0xFEAF, 0, 0, 0xFEB0},
    {0x0633, 0xFEB1, 0xFEB3, 0xFEB4, 0xFEB2}, {0x0634, 0xFEB5, 0xFEB7, 0xFEB8, 0xFEB6},
    {0x0635, 0xFEB9, 0xFEBB, 0xFEBC, 0xFEBA}, {0x0636, 0xFEBD, 0xFEBF, 0xFEC0, 0xFEBE},
    {0x0637, 0xFEC1, 0xFEC3, 0xFEC4, 0xFEC2}, {0x0638, 0xFEC5, 0xFEC7, 0xFEC8, 0xFEC6},
    {0x0639, 0xFEC9, 0xFECB, 0xFECC, 0xFECA}, {0x063A, 0xFECD, 0xFECF, 0xFED0, 0xFECE},
    {0x0640, 0x0640, 0, 0, 0},           {0x0641, 0xFED1, 0xFED3, 0xFED4, 0xFED2},
    {0x0642, 0xFED5, 0xFED7, 0xFED8, 0xFED6}, {0x0643, 0xFED9, 0xFEDB, 0xFEDC, 0xFEDA},
    {0x0644, 0xFEDD, 0xFEDF, 0xFEE0, 0xFEDE}, {0x0645, 0xFEE1, 0xFEE3, 0xFEE4, 0xFEE2},
    {0x0646, 0xFEE5, 0xFEE7, 0xFEE8, 0xFEE6}, {0x0647, 0xFEE9, 0xFEEB, 0xFEEC, 0xFEEA},
    {0x0648, 0xFEED, 0, 0, 0xFEEE},      {0x0649, 0xFEEF, 0, 0, 0xFEF0},
    {0x064A, 0xFEF1, 0xFEF3, 0xFEF4, 0xFEF2},
};
static_assert(std::size(kArabicLetters) == 37);

constexpr char32_t kLam = 0x0644;

bool IsAlefAfterLam(char32_t c) { return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627; }

// A null row, meaning no neighbour or one outside the table, joins nothing. Beh has an initial
// form and joins onward; alef has only isolated and final forms, so a group ends with it.
bool JoinsForward(const ArabicLetter* l) { return l && (l->initial != 0 || l->medial != 0); }
bool JoinsBackward(const ArabicLetter* l) { return l && (l->medial != 0 || l->finalForm != 0 || l->letter == 0x0640); }

// Wider than the joining table: digits and punctuation of these blocks also switch a text to the
// Arabic path, where they become units of their own.
bool IsArabic(char32_t c) { return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F); }

bool IsCharacter(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// The index of the nearest character before (step -1) or after (+1) i that
// is not a transparent mark; -1 when there is none.
long Neighbour(std::wstring_view line, long i, long step) {
  // The index is signed so that a backward walk from 0 reaches -1 and ends the loop.
  for (long j = i + step; j >= 0 && j < static_cast<long>(line.size()); j += step) {
    if (!IsArabicTransparentMark(static_cast<char32_t>(line[static_cast<size_t>(j)]))) return j;
  }
  return -1;
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const ArabicLetter* FindArabicLetter(char32_t c) {
  for (const ArabicLetter& l : kArabicLetters) {
    if (l.letter == c) return &l;
  }
  return nullptr;
}

bool IsArabicTransparentMark(char32_t c) {
  return c == 0x0610 || (c >= 0x0612 && c <= 0x0615) || (c >= 0x064B && c <= 0x0658) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 ||
         (c >= 0x06EA && c <= 0x06ED);
}

bool IsThaiCombiningMark(char32_t c) {
  return c == 0x0E31 || (c >= 0x0E33 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

// The range [c, i) is the pending group: letters already known to join what follows, with their
// marks. Each branch either lengthens it by moving i alone, or emits it and sets c to i, so each
// character is emitted once. For beh, seen, meem: beh waits as an initial, seen waits as a medial,
// and meem closes the group with its final form, emitting [0, 3).
void ShapeArabicText(std::wstring_view line, EffectTextLine& units) {
  const long n = static_cast<long>(line.size());
  long c = 0;  // where the pending group starts
  bool lastEndsWithLetter = false;  // the last unit emitted ends in a letter (and its marks)
  // An empty range emits nothing, so callers need not check whether a group is pending.
  auto emit = [&](long from, long to) {  // [from, to)
    if (to > from) units.emplace_back(line.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  };
  long i = 0;
  while (i < n) {
    const char32_t ch = static_cast<char32_t>(line[static_cast<size_t>(i)]);
    const ArabicLetter* letter = FindArabicLetter(ch);
    if (!letter) {
      if (IsArabicTransparentMark(ch)) {
        if (c < i) {  // inside a pending group: it stays in the group
          ++i;
          continue;
        }
        if (lastEndsWithLetter && !units.empty()) {  // with the letter before it
          units.back().push_back(line[static_cast<size_t>(i)]);
          c = ++i;
          continue;
        }
      }
      emit(c, i);
      emit(i, i + 1);
      // A mark that follows a blank or a Latin character must not be attached to it; with the flag
      // cleared the mark gets a unit of its own.
      lastEndsWithLetter = false;
      c = ++i;
      continue;
    }
    // Neighbours are sought past the marks, so beh, fatha, seen still join as if the fatha were
    // not there.
    long pi = Neighbour(line, i, -1);
    long qi = Neighbour(line, i, +1);
    const ArabicLetter* pl = pi >= 0 ? FindArabicLetter(static_cast<char32_t>(line[static_cast<size_t>(pi)])) : nullptr;
    const ArabicLetter* ql = qi >= 0 ? FindArabicLetter(static_cast<char32_t>(line[static_cast<size_t>(qi)])) : nullptr;
    const bool p = JoinsForward(pl);
    const bool q = JoinsBackward(ql);
    // Set before the branches because all of them leave a letter last; the flag is read only when
    // no group is pending.
    lastEndsWithLetter = true;
    // A true q also proves that ql is not null. With marks in between, qi lies beyond i + 1 and
    // the emitted range takes them along: lam, fatha, alef at 0 to 2 give one unit [0, 3).
    if (ch == kLam && q && IsAlefAfterLam(ql->letter)) {
      if (p) {
        emit(c, qi + 1);
      } else {
        emit(c, i);
        emit(i, qi + 1);
      }
      c = i = qi + 1;
      continue;
    }
    if (p) {
      // The medial test matters for letters that join only backward: in beh, alef, meem the alef
      // has a joining neighbour on both sides but no medial form, so it falls to the final form
      // below and closes [0, 2).
      if (q && letter->medial != 0) {
        ++i;
        continue;
      }
      if (letter->finalForm != 0) {
        emit(c, i + 1);
        c = ++i;
        continue;
      }
    }
    if (q && letter->initial != 0) {
      ++i;
      continue;
    }
    // The letter joins on neither side, like a hamza between two behs, and stands alone.
    emit(c, i);
    emit(i, i + 1);
    c = ++i;
  }
  emit(c, n);
}

bool LayoutEffectText(std::wstring_view text, EffectTextLayout& layout) {
  if (text.empty()) return false;
  std::vector<std::wstring_view> lines;
  // The piece after the last line feed is added even when empty, so "a\n" gives two lines. The
  // views point into the caller's text and are copied only when units are made.
  for (size_t start = 0;;) {
    size_t lf = text.find(L'\n', start);
    lines.push_back(text.substr(start, lf == std::wstring_view::npos ? std::wstring_view::npos : lf - start));
    if (lf == std::wstring_view::npos) break;
    start = lf + 1;
  }
  const bool arabic = std::any_of(text.begin(), text.end(), [](wchar_t ch) { return IsArabic(static_cast<char32_t>(ch)); });
  for (std::wstring_view line : lines) {
    if (!std::all_of(line.begin(), line.end(), [](wchar_t ch) { return IsCharacter(static_cast<char32_t>(ch)); })) {
      return false;
    }
    EffectTextLine units;
    if (arabic) {
      ShapeArabicText(line, units);
      // Only the order of the units is turned round; the characters inside each unit keep their
      // logical order.
      std::reverse(units.begin(), units.end());
    } else {
      for (size_t i = 0; i < line.size(); ++i) {
        // A character of three UTF-8 bytes (a Thai consonant among them)
        // with the Thai combining mark after it: one unit (one mark only; a
        // second one is a unit of its own).
        const char32_t ch = static_cast<char32_t>(line[i]);
        // U+0800 to U+FFFF are the code points of three UTF-8 bytes. An "a" before a Thai mark is
        // outside that range, so the two become separate units.
        const bool threeBytes = ch >= 0x800 && ch <= 0xFFFF;
        size_t length =
            threeBytes && i + 1 < line.size() && IsThaiCombiningMark(static_cast<char32_t>(line[i + 1])) ? 2 : 1;
        units.emplace_back(line.substr(i, length));
        // The loop adds one itself, so only the mark taken along is skipped here.
        i += length - 1;
      }
    }
    layout.push_back(std::move(units));
  }
  return true;
}

}  // namespace ui
