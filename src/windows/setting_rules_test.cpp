/*
 * Checks the rules behind the settings window as plain function calls, with no window and no
 * message loop. Most tests walk a table of inputs and expected results and name the failing row
 * through a trace or a streamed value. The tests share no state, so they can run in any order.
 * Together they fix the limits of the speed box, what Esc and Enter lead to, which buttons are
 * enabled, and how list positions, page offsets and the version label are worked out.
 */
#include "windows/setting_rules.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/language_table.h"
#include "platform/ui/event.h"

namespace {

// While typing there is an upper limit but no lower one: "5" has to stay, or "512" could not be
// typed. Non-digits are dropped wherever they stand ("a1b2" gives "12"), and so are leading zeros,
// though a lone "0" remains. The twenty nines do not fit in 64 bits, so the result must stop at
// 10240 and not wrap around.
TEST(SettingRulesTest, SpeedTextWhileTyping) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"", L""},           {L"5", L"5"},          {L"0", L"0"},
      {L"0512", L"512"},    {L"512", L"512"},      {L"10240", L"10240"},
      {L"10241", L"10240"}, {L"20000", L"10240"},  {L"99999999999999999999", L"10240"},
      {L"12ab", L"12"},     {L"a1b2", L"12"},      {L"ab", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "typed \"" << std::wstring(c.typed) << "\"");
    EXPECT_EQ(SpeedTextWhileTyping(c.typed), c.shown);
  }
}

// Committing adds the lower limit that typing lacks: 99 and an empty text both become 100. "12ab"
// also gives 100, because 12 is below the minimum, while "2048x" keeps its 2048.
TEST(SettingRulesTest, CommitSpeedText) {
  struct Case {
    const wchar_t* text;
    int32_t stored;
  };
  const Case cases[] = {
      {L"", 100},      {L"50", 100},   {L"0", 100},          {L"99", 100},
      {L"100", 100},   {L"512", 512},  {L"0512", 512},       {L"10240", 10240},
      {L"10241", 10240}, {L"99999999999", 10240}, {L"99999999999999999999999", 10240},
      {L"12ab", 100},  {L"2048x", 2048}, {L"xyz", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << std::wstring(c.text) << "\"");
    EXPECT_EQ(CommitSpeedText(c.text), c.stored);
  }
}

TEST(SettingRulesTest, EscAndEnterByFocusedControl) {
  using Then = SettingKeyPlan::Then;
  struct Case {
    const char* name;
    int key;
    bool hasFocus;
    bool speedEdit;
    bool dropList;
    SettingKeyPlan plan;
  };
  // In the speed box both keys end in kNothing. An open language list holds back only Esc; Enter
  // still ends in kConfirm. The first flag is set for Enter in the speed box alone.
  const Case cases[] = {
      {"Esc, nothing focused", ui::kKeyEscape, false, false, false, {false, false, Then::kCancel}},
      {"Esc in the speed box", ui::kKeyEscape, true, true, false, {false, true, Then::kNothing}},
      {"Esc on another control", ui::kKeyEscape, true, false, false, {false, true, Then::kCancel}},
      {"Esc with the language list open", ui::kKeyEscape, true, false, true, {false, false, Then::kNothing}},
      {"Enter, nothing focused", ui::kKeyReturn, false, false, false, {false, false, Then::kConfirm}},
      {"Enter in the speed box", ui::kKeyReturn, true, true, false, {true, true, Then::kNothing}},
      {"Enter on another control", ui::kKeyReturn, true, false, false, {false, true, Then::kConfirm}},
      {"Enter with the language list open", ui::kKeyReturn, true, false, true, {false, true, Then::kConfirm}},
      {"another key", ui::kKeyDown, true, true, false, {false, false, Then::kNothing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlanSettingKey(c.key, c.hasFocus, c.speedEdit, c.dropList), c.plan);
  }
}

TEST(SettingRulesTest, ButtonsEnabledByTheCurrentState) {
  struct Case {
    const char* name;
    StateInfo state;
    bool find;
    bool repair;
  };
  auto game = [](StateId id) { return StateInfo{true, id, kGameUpdateMode}; };
  auto launcher = [](StateId id) { return StateInfo{true, id, kLauncherUpdateMode}; };
  // Finding the game is blocked only in game states 1, 5 and 6. Repair is blocked there too and in
  // each launcher state listed, even 7, where the game rows allow it.
  const Case cases[] = {
      {"no state", StateInfo{}, true, true},
      {"game prepare", game(1), false, false},
      {"game download", game(5), false, false},
      {"game apply", game(6), false, false},
      {"game enter", game(7), true, true},
      {"game error", game(8), true, true},
      {"launcher prepare", launcher(1), true, false},
      {"launcher apply", launcher(6), true, false},
      {"launcher enter", launcher(7), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFindGameEnabled(c.state), c.find);
    EXPECT_EQ(IsRepairEnabled(c.state), c.repair);
  }
}

TEST(SettingRulesTest, TheLanguageListHoldsEveryLanguageButJapaneseOnce) {
  // A set drops duplicates, so equal sizes mean that no language is listed twice.
  std::set<int32_t> seen(kLanguageListOrder.begin(), kLanguageListOrder.end());
  EXPECT_EQ(seen.size(), kLanguageListOrder.size());
  EXPECT_EQ(seen.count(2), 0u);
  for (int32_t i = 0; i < kLanguageCount; ++i) {
    if (i != 2) {
      EXPECT_EQ(seen.count(i), 1u) << i;
    }
  }
  EXPECT_EQ(LanguageListPosition(0), 0);
  EXPECT_EQ(LanguageListPosition(15), 2);   // "de" third
  EXPECT_EQ(LanguageListPosition(13), 15);  // "ar"
  EXPECT_EQ(LanguageListPosition(16), 16);  // "pl" last
  // An index that is not listed gives 0, the same answer as for the first entry, so 0 alone does
  // not prove that a language is in the list.
  EXPECT_EQ(LanguageListPosition(2), 0);    // "ja" is not listed
  EXPECT_EQ(LanguageListPosition(-1), 0);
  EXPECT_EQ(LanguageListPosition(18), 0);
}

TEST(SettingRulesTest, PageOffsetsAndThePageAtAScrollPosition) {
  // Each offset is the previous one plus that page's height and the gap: 0, then 0 + 700 + 22 =
  // 722, then 722 + 300 + 22 = 1044. The last height, 420, enters no offset.
  const std::vector<int> offsets = PageTopOffsets({700, 300, 420}, 22);
  EXPECT_EQ(offsets, (std::vector<int>{0, 722, 1044}));
  EXPECT_TRUE(PageTopOffsets({}, 22).empty());
  struct Case {
    int position;
    int page;
  };
  // The page is the last one whose top is at or above the position, so 721 is still page 0 and 722
  // is page 1. Positions before the first top or far beyond the last stay on the first or last
  // page.
  const Case cases[] = {{0, 0}, {721, 0}, {722, 1}, {1043, 1}, {1044, 2}, {5000, 2}, {-5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PageAtScrollPosition(offsets, c.position), c.page) << c.position;
  }
  // Without pages the answer is still 0, so a caller cannot take it as proof that a page exists.
  EXPECT_EQ(PageAtScrollPosition({}, 100), 0);
}

TEST(SettingRulesTest, TheVersionLabelIsNoPrintfFormat) {
  EXPECT_EQ(VersionLabelText(L"Current version: %s", "1.0.3"), L"Current version: 1.0.3");
  EXPECT_EQ(VersionLabelText(L"Phiên bản: %s", "10077.3.1"), L"Phiên bản: 10077.3.1");
  // Other sequences of a language file stay as they are written.
  EXPECT_EQ(VersionLabelText(L"%d %n %s %x", "2"), L"%d %n 2 %x");
  // Only the first "%s" takes the version; the second is removed and the space before it stays.
  EXPECT_EQ(VersionLabelText(L"%s %s", "7"), L"7 ");
  EXPECT_EQ(VersionLabelText(L"No version here", "7"), L"No version here");
  // 400 digits are cut to the limit exactly.
  EXPECT_EQ(VersionLabelText(L"%s", std::string(400, '9')).size(), kMaxVersionLabelLength);
}

}  // namespace
