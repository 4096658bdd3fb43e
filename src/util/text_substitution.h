// Filling texts from language files with their values. A language file is
// outside input, so its texts are never handed to printf as a format: "%ls"
// and "%s" take the next value, "%%" is one "%", and everything else stays
// as it is written, other "%" sequences included.
//
//   std::wstring text = SubstituteArguments(L"Not enough disk space. %ls needed.", {L" 4.00G"});
//   // L"Not enough disk space.  4.00G needed."
//   ReplaceAllW(&text, L"{p1}", L"/home");
//
// Thread rules: pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// `text` with each "%ls" or "%s" replaced by the next of `arguments` (by
// nothing once they are used up) and each "%%" by "%". Any other "%" is
// kept literally. The result is cut to `maxLength` characters.
std::wstring SubstituteArguments(const std::wstring& text, const std::vector<std::wstring>& arguments,
                                 size_t maxLength = std::wstring::npos);

// Replaces every occurrence of `from` in `text` by `to`, left to right; the
// replacement itself is not searched again. Nothing happens for an empty
// `from`.
void ReplaceAllW(std::wstring* text, const std::wstring& from, const std::wstring& to);
