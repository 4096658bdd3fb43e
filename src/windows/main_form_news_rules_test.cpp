// The channel content's decisions, as tables.
#include "windows/main_form_news_rules.h"

#include <gtest/gtest.h>

namespace {

// The rows follow the order of precedence: a set address wins even when the other two are given,
// then the service's address with a language, then nothing.
TEST(MainFormNewsRulesTest, ActivityPageAddress) {
  const struct {
    const char* activityUrl;
    const char* activityAddr;
    const char* language;
    const char* address;
  } kCases[] = {
      // The setting wins, as it stands.
      {"https://dev.example.org/page", "https://gate.example.org/act?id=1", "vi", "https://dev.example.org/page"},
      {"https://dev.example.org/page", "", "", "https://dev.example.org/page"},
      // The directory service's address with the language.
      {"", "https://gate.example.org/act?id=1", "vi", "https://gate.example.org/act?id=1&lang=vi"},
      {"", "https://gate.example.org/act?id=1", "zh_TW", "https://gate.example.org/act?id=1&lang=zh_TW"},
      {"", "https://gate.example.org/act?id=1", "", "https://gate.example.org/act?id=1&lang=en"},
      // Neither: no page.
      {"", "", "vi", ""},
  };
  for (const auto& c : kCases) {
    // One side is a std::string, so the texts are compared and not the pointers. The inputs are
    // printed because the loop would otherwise hide which row failed.
    EXPECT_EQ(ActivityPageAddress(c.activityUrl, c.activityAddr, c.language), c.address)
        << c.activityUrl << " | " << c.activityAddr << " | " << c.language;
  }
}

// A row checks two rules in sequence: {1, 3, 2, {true, false}} steps from poster 1 to 2, then
// expects the buttons for poster 2, the last of three.
TEST(MainFormNewsRulesTest, CarouselSteps) {
  const struct {
    int current;
    int count;
    int next;
    ScrollButtonStates buttons;  // at `next`
  } kCases[] = {
      {-1, 0, -1, {false, false}},
      {-1, 1, 0, {false, false}},
      {0, 1, 0, {false, false}},
      {-1, 3, 0, {false, true}},
      {0, 3, 1, {true, true}},
      {1, 3, 2, {true, false}},
      {2, 3, 0, {false, true}},
      {5, 3, 0, {false, true}},  // a stale index after fewer posters
  };
  for (const auto& c : kCases) {
    // Names the row for both expectations below.
    SCOPED_TRACE(testing::Message() << c.current << " of " << c.count);
    EXPECT_EQ(NextPosterIndex(c.current, c.count), c.next);
    // Takes the expected `next` and not the computed one, so a wrong step doesn't also fail the
    // button check.
    EXPECT_EQ(ScrollButtonsFor(c.next, c.count), c.buttons);
  }
}

// The bare prefix "Forum_" leaves an empty action, and an empty key stays empty.
TEST(MainFormNewsRulesTest, JumpLinkReportAction) {
  const struct {
    const char* key;
    const char* action;
  } kCases[] = {
      {"Forum_facebook", "facebook"},
      {"Forum_youtube", "youtube"},
      {"Forum_", ""},
      {"FAQ", "FAQ"},
      {"forum_x", "forum_x"},  // the prefix is matched exactly
      {"Privacy", "Privacy"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JumpLinkReportAction(c.key), c.action) << c.key;
}

}  // namespace
