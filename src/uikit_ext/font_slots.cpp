/*
 * Keeps six face names and a usable flag for each in one process-wide table, and turns the aliases
 * "system" and "button" into a face name. The order of calls matters: setters store names,
 * ProbeFontSlots then sets the flags, and ResolveFontAlias trusts the flags alone. Until a probe
 * has run after a reset, both aliases give the fallback face.
 */
#include "uikit_ext/font_slots.h"

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/font_registry.h"

namespace {

struct Slots {
  std::array<std::wstring, kFontSlotCount> faces;
  std::array<bool, kFontSlotCount> usable{};
};

Slots& TheSlots() {
  static Slots slots;
  return slots;
}

// Relies on the enum listing regular, bold and italic next to each other in both trios. The usable
// flags are left alone, so they keep describing the faces of the last probe.
void SetTrio(FontSlot first, const std::wstring& regular, const std::wstring& bold, const std::wstring& italic) {
  TheSlots().faces[first] = regular;
  TheSlots().faces[first + 1] = bold;
  TheSlots().faces[first + 2] = italic;
}

}  // namespace

void SetSystemFontSlots(const std::wstring& regular, const std::wstring& bold, const std::wstring& italic) {
  NBASE_CHECK_THREAD(0);
  SetTrio(kSystemRegularSlot, regular, bold, italic);
}

void SetButtonFontSlots(const std::wstring& regular, const std::wstring& bold, const std::wstring& italic) {
  NBASE_CHECK_THREAD(0);
  SetTrio(kButtonRegularSlot, regular, bold, italic);
}

const std::array<std::wstring, kFontSlotCount>& FontSlots() { return TheSlots().faces; }

void ResetFontSlots() {
  NBASE_CHECK_THREAD(0);
  TheSlots() = Slots();
}

void ProbeFontSlots() {
  NBASE_CHECK_THREAD(0);
  Slots& slots = TheSlots();
  for (int i = 0; i < kFontSlotCount; ++i) {
    slots.usable[i] = !slots.faces[i].empty() && ui::IsFontFamilyAvailable(os::WideToUtf8(slots.faces[i]));
  }
}

// The range check also rejects kFontSlotCount, which is an enum value but no index.
bool FontSlotUsable(FontSlot slot) { return slot >= 0 && slot < kFontSlotCount && TheSlots().usable[slot]; }

std::wstring ResolveFontAlias(std::wstring_view face, bool bold, bool italic) {
  FontSlot first;
  if (face == L"system") {
    first = kSystemRegularSlot;
  } else if (face == L"button") {
    first = kButtonRegularSlot;
  } else {
    return std::wstring(face);
  }
  // Bold is tested first and so wins over italic: "button" with both set gives 3 + 1 = 4,
  // kButtonBoldSlot.
  const FontSlot slot = static_cast<FontSlot>(first + (bold ? 1 : italic ? 2 : 0));
  return FontSlotUsable(slot) ? TheSlots().faces[slot] : std::wstring(kFallbackFace);
}
