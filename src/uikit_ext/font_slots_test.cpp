/*
 * Checks alias resolution against fonts the system really has, since the usable flags come from a
 * live probe. The slots are process-wide, so the test ends by resetting them.
 */
#include "uikit_ext/font_slots.h"

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"
#include "platform/ui/font_registry.h"

namespace {

TEST(FontSlotsTest, AliasesChooseTheirSlot) {
  // These run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  // Three distinct faces are needed so that each system slot gives a different answer; a machine
  // without them skips the test.
  if (!ui::IsFontFamilyAvailable("DejaVu Sans") || !ui::IsFontFamilyAvailable("DejaVu Serif") ||
      !ui::IsFontFamilyAvailable("DejaVu Sans Mono")) {
    GTEST_SKIP() << "the DejaVu faces are not installed";
  }
  SetSystemFontSlots(L"DejaVu Sans", L"DejaVu Serif", L"DejaVu Sans Mono");
  // One usable face, one empty name and one unknown name exercise both ways a slot can be
  // unusable.
  SetButtonFontSlots(L"DejaVu Serif", L"", L"No Such Face");
  ProbeFontSlots();
  const struct {
    const wchar_t* face;
    bool bold;
    bool italic;
    const wchar_t* resolved;
  } kCases[] = {
      {L"system", false, false, L"DejaVu Sans"},
      {L"system", true, false, L"DejaVu Serif"},
      {L"system", true, true, L"DejaVu Serif"},  // bold wins over italic
      {L"system", false, true, L"DejaVu Sans Mono"},
      {L"button", false, false, L"DejaVu Serif"},
      {L"button", true, false, kFallbackFace},   // empty slot
      {L"button", false, true, kFallbackFace},   // a face the system lacks
      {L"System", false, false, L"System"},      // case-sensitive: not the alias
      {L"Noto Sans S Chinese", true, false, L"Noto Sans S Chinese"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.resolved, ResolveFontAlias(c.face, c.bold, c.italic));

  ResetFontSlots();
  // The reset clears names and flags together, so the alias falls back without another probe.
  EXPECT_EQ(kFallbackFace, ResolveFontAlias(L"system", false, false));
  EXPECT_FALSE(FontSlotUsable(kSystemRegularSlot));
}

}  // namespace
