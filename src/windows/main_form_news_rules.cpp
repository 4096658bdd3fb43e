/*
 * Computes its answers from the arguments alone and keeps no state, so the rules can be tested
 * without a window.
 */
#include "windows/main_form_news_rules.h"

namespace {

constexpr char kForumPrefix[] = "Forum_";

}  // namespace

std::string ActivityPageAddress(const std::string& activityUrl, const std::string& activityAddr,
                                const std::string& languageCode) {
  if (!activityUrl.empty()) return activityUrl;
  if (activityAddr.empty()) return std::string();
  // `&lang=` is joined as it stands, so the address must already carry a query.
  return activityAddr + "&lang=" + (languageCode.empty() ? std::string("en") : languageCode);
}

int NextPosterIndex(int current, int count) {
  if (count <= 0) return -1;
  if (current < 0) return 0;
  // The modulo also brings a stale index back into range: 4 of 3 gives 2.
  return (current + 1) % count;
}

ScrollButtonStates ScrollButtonsFor(int index, int count) {
  if (count <= 1) return ScrollButtonStates{};
  return ScrollButtonStates{index > 0, index < count - 1};
}

std::string JumpLinkReportAction(const std::string& key) {
  const std::string prefix = kForumPrefix;
  // A key shorter than the prefix compares as unequal and is returned whole.
  if (key.compare(0, prefix.size(), prefix) == 0) return key.substr(prefix.size());
  return key;
}
