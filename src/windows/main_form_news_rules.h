// What the main window's channel content decides, as pure functions: the
// address of the activity page, the poster carousel's steps and its scroll
// buttons, and the action a link button reports. The window code around
// them reads the launcher context and does the kit calls.
//
//   std::string address = ActivityPageAddress(settings.ActivityURL, context.directoryOptions.GetActivityAddr(), "vi");
//   int next = NextPosterIndex(form.currentPoster, pageCount);
//   ReportUiClick(context, "community", JumpLinkReportAction("Forum_youtube"));   // "youtube"
//
// Thread rules: none (pure).
#pragma once

#include <string>

// The page the web view shows: `activityUrl` ("ActivityURL" of
// "setting.json") when set; else, with the directory service's activity
// address, that address + "&lang=" + the language code ("en" when the code
// is empty); else "" (no page, the view stays hidden).
std::string ActivityPageAddress(const std::string& activityUrl, const std::string& activityAddr,
                                const std::string& languageCode);

// The poster after `current` among `count` (the first after the last, and
// after none); -1 when there are none.
int NextPosterIndex(int current, int count);

// Whether the scroll buttons can move from poster `index` of `count`: left
// when a poster is before it, right when one follows; neither with one
// poster or none.
struct ScrollButtonStates {
  bool leftEnabled = false;
  bool rightEnabled = false;
  bool operator==(const ScrollButtonStates&) const = default;
};
ScrollButtonStates ScrollButtonsFor(int index, int count);

// The carousel's pause after a choice of the player: this many ticks go by
// before it steps on by itself again.
inline constexpr int kCarouselPauseTicks = 3;

// A news page keeps this many entries of its tab: the last ones.
inline constexpr size_t kNewsItemsShown = 4;

// The action of a link button's click report: the key without its leading
// "Forum_", or the whole key.
std::string JumpLinkReportAction(const std::string& key);
