// What the settings window decides, as pure functions of what it reads: the
// speed edit boxes' rules, what Esc and Enter do by the control that has the
// focus, which buttons the engine's state leaves enabled, the order of the
// language list, where each page of the page list begins, and the version
// label. The window code around them reads the controls and the launcher
// context and does the kit calls.
//
//   edit->SetText(SpeedTextWhileTyping(edit->GetText()));     // each change
//   settings.downloadSpeed = CommitSpeedText(edit->GetText());  // focus lost, Enter
//   SettingKeyPlan plan = PlanSettingKey(ui::kKeyEscape, focus, focusIsSpeedEdit, false);
//   repair->SetEnabled(IsRepairEnabled(context.GetCurrentStateInfo()));
//
// Thread rules: none (pure).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/launcher_context.h"

// The speed limits the edit boxes accept, in KB/S as the window labels
// them.
inline constexpr int32_t kMinLimitSpeed = 100;
inline constexpr int32_t kMaxLimitSpeed = 10240;

// The text an edit box shows while the player types: "" stays ""; any other
// text becomes the number its digits make, in decimal, capped at 10240
// ("0512" -> "512", "20000" -> "10240"; a pasted "12ab" -> "12"). A text
// without a digit becomes "".
std::wstring SpeedTextWhileTyping(const std::wstring& text);

// The speed a commit stores (and the box then shows): 100 for a text
// without a digit ("" included); otherwise the number its digits make held
// to 100 .. 10240, a number beyond any integer counting as above 10240.
int32_t CommitSpeedText(const std::wstring& text);

// What a key pressed in the settings window does.
struct SettingKeyPlan {
  // Hand the key to the focused control first (its own Enter handler
  // commits the speed typed).
  bool passKeyToFocus = false;
  // Take the focus away (an edit box commits when it loses the focus).
  bool clearFocus = false;
  enum class Then { kNothing, kCancel, kConfirm };
  Then then = Then::kNothing;

  bool operator==(const SettingKeyPlan&) const = default;
};

// Esc: with a control focused, the focus goes away, and the window is then
// cancelled unless that control was the download speed box; with nothing
// focused, cancel. Enter: in the download speed box, the key goes to the
// box and the focus away, and the window stays; with another control
// focused, the focus goes away and the window is confirmed; with nothing
// focused, confirm. While a drop-down list is open Esc only closes that
// list (the kit does it). Other keys: nothing.
SettingKeyPlan PlanSettingKey(int key, bool hasFocus, bool focusIsSpeedEdit, bool dropListOpen);

// A game-mode state with an id from 1 to 6 (prepare to apply) is current.
bool IsGameUpdateBusy(const StateInfo& current);
// The find-game button: disabled exactly while IsGameUpdateBusy.
bool IsFindGameEnabled(const StateInfo& current);
// The repair and both update buttons: enabled exactly when no state is
// current, or a game-mode state whose id is not from 1 to 6 (so disabled
// while any launcher-mode state is current).
bool IsRepairEnabled(const StateInfo& current);

// The language list's items, by language index (the language table's
// order of 18, "ja" left out).
inline constexpr std::array<int32_t, 17> kLanguageListOrder = {0, 6, 15, 14, 12, 9, 8, 1, 4, 3, 7, 10, 11, 17, 5, 13, 16};
// The position in that list of `languageType`; 0 (English) when it is not
// listed.
int LanguageListPosition(int32_t languageType);

// Where each page begins in the page list, from each page's outer height
// (its height and its vertical margins) and the list's child margin: 0 for
// the first page, each next one the previous page's offset, outer height
// and the child margin.
std::vector<int> PageTopOffsets(const std::vector<int>& outerHeights, int childMargin);
// The page shown at a scroll position: the largest index whose offset is
// not beyond it; 0 when there is none.
int PageAtScrollPosition(const std::vector<int>& offsets, int scrollPosition);

// The longest version label, in characters.
inline constexpr size_t kMaxVersionLabelLength = 259;
// The version label: `format` (the language file's "Current version: %s")
// with its "%s" taking `version`, cut to 259 characters. The format is
// never a printf format (util/text_substitution).
std::wstring VersionLabelText(const std::wstring& format, const std::string& version);
