// The settings window's game resources page ("setting/tab_page1.xml"): the
// game folder with the button that chooses another one, and the repair.
// Both act at once, not at the window's Confirm.
//
//   page->InitControls(L"1", form);
//   page->ValidateGamePath(1, L"/home/player/Games/Varnholt Game");   // the chooser's answer
//
// - A chosen folder that holds the game client becomes the game folder at
//   once (saved in "EnvConfig.json"; cancelling the window does not undo
//   it); one without it is refused with the invalid-path box over the
//   settings window and nothing changes.
// - The repair removes the game's version files and starts a game update,
//   closing the window first. While the game runs it removes nothing: the
//   player is told the game is running, and the window stays open.
// - Refresh: the folder button is off while a game update runs (states 1
//   to 6), the repair is on only when no update of either kind runs.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "windows/setting_tab_page.h"

namespace SettingComponents {

class TabPageResource : public TabPage {
 public:
  void InitControls(const std::wstring& pageName, SettingForm* form) override;
  void ReleaseControls() override;
  void Refresh() override;

  // The folder chooser's answer: `code` 0 (cancelled) does nothing, 1
  // takes `folder` when the game client is in it.
  void ValidateGamePath(int code, const std::wstring& folder);
  // The clicks of the two buttons.
  void OnClickFindGame();
  void OnClickRepair();

 private:
  ui::Label* textGamePath_ = nullptr;
  ui::Button* btnFindGame_ = nullptr;
  ui::Button* btnRepairGame_ = nullptr;
};

}  // namespace SettingComponents
