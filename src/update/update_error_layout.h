// The texts of the update error box, as pure functions of the failed
// state's code and texts: the main text (the standard error text, or the
// state's extra text fitted into the box's six lines), the composed error
// (code, text and detail) that the report carries, and the box's detail
// line (the composed error, or with an extra text the affected file names,
// at most ten lines).
//
//   UpdateErrorTexts texts =
//       ComposeUpdateError(12, "Download Failed:", "", "", GetUiText("STRING_ERROR_UPDATE"));
//   // texts.composed == L"12\nDownload Failed:", texts.boxDetail the same
//
// Widths are counted per UTF-16 unit, as the box measures them: 400 units a
// line; combining marks and Thai vowel and tone marks 0, CJK, Hangul and
// full-width forms 20, everything else 10 (a character outside the basic
// plane is two units of 10). A cut never splits a character: not inside a
// surrogate pair, and never between a character and its combining marks.
//
// Thread rules: no state; callable from any thread.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kUpdateErrorLineWidth = 400;
inline constexpr int kUpdateErrorMaxLines = 6;
inline constexpr int kUpdateErrorMaxDetailLines = 10;

// The width of one UTF-16 unit.
int UpdateErrorUnitWidth(char16_t unit);

// What fitting the main text gives: the text (cut to what six lines hold
// and ended by "..." when it is longer) and the number of lines counted.
struct FittedMainText {
  std::wstring text;
  int lines = 1;
};
FittedMainText FitUpdateErrorMain(const std::wstring& text);

// How many file names the detail line shows under a main text of `lines`
// lines: (420 - 28 x lines) / 19, kept within 0..10.
int DetailLineLimit(int lines);

// The file names of `detail` (each line's part after its last "/" or "\",
// empty ones dropped), at most `limit` of them joined by "\n"; when there
// are more, the first limit - 1 and a last line "..." (limit 1: the first
// name and " ...").
std::wstring DetailFileNames(const std::wstring& detail, int limit);

struct UpdateErrorTexts {
  // The box's main text.
  std::wstring main;
  // Code (when not 0) and text on two lines, the detail in parentheses
  // behind them: what the report sends.
  std::wstring composed;
  // The box's grey detail line.
  std::wstring boxDetail;
};

// The box's texts for a failed state. `standardMain` is the text of
// STRING_ERROR_UPDATE; a non-empty `extraText` replaces it, is followed by
// the error text in parentheses, and is fitted; the detail line then lists
// the detail's file names. Without an extra text nothing is fitted or cut.
UpdateErrorTexts ComposeUpdateError(int32_t errorCode, const std::string& errorText, const std::string& detail,
                                    const std::string& extraText, const std::wstring& standardMain);
