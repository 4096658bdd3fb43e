// The launcher's two font aliases of the skins, "system" and "button", and
// the six face names behind them (`FontSlots`): the system trio and the
// button trio, each regular, bold and italic. The font installation fills
// the slots before the UI starts; the UI start-up probes each face once
// (`FontSlotUsable`), and the kit's font registry resolves the aliases
// through ResolveFontAlias, falling back to kFallbackFace for a slot that
// is empty or whose face the system lacks.
//
//   SetSystemFontSlots(L"思源黑体 CN Regular", L"思源黑体 CN Bold", L"思源黑体 CN Regular");
//   SetButtonFontSlots(...);                 // again on a language switch
//   ProbeFontSlots();                        // UI start-up
//   ResolveFontAlias(L"system", true, false);   // L"思源黑体 CN Bold"
//
// Thread rules: Runs on thread 0; the slots are written before the UI
// starts and on a language switch.
#pragma once

#include <array>
#include <string>
#include <string_view>

enum FontSlot {
  kSystemRegularSlot = 0,
  kSystemBoldSlot,
  kSystemItalicSlot,
  kButtonRegularSlot,
  kButtonBoldSlot,
  kButtonItalicSlot,
  kFontSlotCount,
};

// The face an alias falls back to.
inline constexpr wchar_t kFallbackFace[] = L"微软雅黑";

void SetSystemFontSlots(const std::wstring& regular, const std::wstring& bold, const std::wstring& italic);
void SetButtonFontSlots(const std::wstring& regular, const std::wstring& bold, const std::wstring& italic);
const std::array<std::wstring, kFontSlotCount>& FontSlots();
// Empties the slots and clears the flags (as at process start).
void ResetFontSlots();

// Sets each slot's flag when the slot is not empty and the font system has
// its face; clears the others.
void ProbeFontSlots();
bool FontSlotUsable(FontSlot slot);

// The face a skin's `Font` name stands for: "system" and "button" choose
// their bold slot when bold, else their italic slot when italic, else their
// regular slot, and use its face when the slot is usable, else
// kFallbackFace; any other face is returned as written (exact,
// case-sensitive comparison).
std::wstring ResolveFontAlias(std::wstring_view face, bool bold, bool italic);
