/*
 * Computes the settings window's decisions from plain values, without touching a control or
 * keeping state. Both speed functions read their text through DigitsValue and part ways on small
 * numbers and on text without digits. The button and page rules are likewise plain lookups the
 * window repeats whenever its input changes.
 */
#include "windows/setting_rules.h"

#include <algorithm>

#include "platform/os/wide_text.h"
#include "platform/ui/event.h"
#include "util/text_substitution.h"

namespace {

// The number the digits of `text` make, saturating far above the cap; -1
// when the text has no digit.
int64_t DigitsValue(const std::wstring& text) {
  constexpr int64_t kSaturated = int64_t{1} << 40;
  int64_t value = -1;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') continue;
    // The first digit lifts -1 to 0, so "07" gives 0, then 7. Capping each step keeps the next
    // multiplication by ten far inside 64 bits.
    value = std::min(kSaturated, std::max<int64_t>(value, 0) * 10 + (c - L'0'));
  }
  return value;
}

}  // namespace

std::wstring SpeedTextWhileTyping(const std::wstring& text) {
  const int64_t value = DigitsValue(text);
  if (value < 0) return std::wstring();
  return std::to_wstring(std::min<int64_t>(value, kMaxLimitSpeed));
}

int32_t CommitSpeedText(const std::wstring& text) {
  const int64_t value = DigitsValue(text);
  if (value < 0) return kMinLimitSpeed;
  // Clamping comes before the cast, so the value fits 32 bits.
  return static_cast<int32_t>(std::clamp<int64_t>(value, kMinLimitSpeed, kMaxLimitSpeed));
}

SettingKeyPlan PlanSettingKey(int key, bool hasFocus, bool focusIsSpeedEdit, bool dropListOpen) {
  using Then = SettingKeyPlan::Then;
  SettingKeyPlan plan;
  if (key == ui::kKeyEscape) {
    // The empty plan leaves the key to the open list.
    if (dropListOpen) return plan;
    plan.clearFocus = hasFocus;
    plan.then = hasFocus && focusIsSpeedEdit ? Then::kNothing : Then::kCancel;
  } else if (key == ui::kKeyReturn) {
    plan.clearFocus = hasFocus;
    if (hasFocus && focusIsSpeedEdit) {
      plan.passKeyToFocus = true;
      plan.then = Then::kNothing;
    } else {
      plan.then = Then::kConfirm;
    }
  }
  return plan;
}

bool IsGameUpdateBusy(const StateInfo& current) {
  return current.present && current.mode == kGameUpdateMode && current.id >= 1 && current.id <= 6;
}

bool IsFindGameEnabled(const StateInfo& current) { return !IsGameUpdateBusy(current); }

bool IsRepairEnabled(const StateInfo& current) {
  if (!current.present) return true;
  // The mode test alone turns launcher states away, whatever their id.
  return current.mode == kGameUpdateMode && !(current.id >= 1 && current.id <= 6);
}

int LanguageListPosition(int32_t languageType) {
  auto it = std::find(kLanguageListOrder.begin(), kLanguageListOrder.end(), languageType);
  return it == kLanguageListOrder.end() ? 0 : static_cast<int>(it - kLanguageListOrder.begin());
}

std::vector<int> PageTopOffsets(const std::vector<int>& outerHeights, int childMargin) {
  std::vector<int> offsets;
  int top = 0;
  for (int height : outerHeights) {
    offsets.push_back(top);
    // Heights 100 and 50 with a margin of 10 give offsets 0 and 110.
    top += height + childMargin;
  }
  return offsets;
}

int PageAtScrollPosition(const std::vector<int>& offsets, int scrollPosition) {
  int page = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    // Relies on ascending offsets, as the last match wins: with 0 and 110, position 109 is page 0
    // and 110 is page 1.
    if (offsets[i] <= scrollPosition) page = static_cast<int>(i);
  }
  return page;
}

std::wstring VersionLabelText(const std::wstring& format, const std::string& version) {
  return SubstituteArguments(format, {os::Utf8ToWide(version)}, kMaxVersionLabelLength);
}
