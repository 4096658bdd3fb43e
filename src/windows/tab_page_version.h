// The settings window's version page ("setting/tab_page2.xml"): the
// launcher's and the game's versions, each with its update button, and the
// links to the terms of service and the privacy policy.
//
//   page->InitControls(L"2", form);
//   page->Refresh();   // kMsgRefresh: the buttons and the version labels
//
// - The launcher's update button starts the launcher's update check, the
//   game's the game update (entering the game at its end unless
//   "setting.json" says otherwise); each sends its reports and closes the
//   window first. While the game runs and its window can be brought to the
//   front, the game's button only does that and hides the launcher.
// - Both buttons are on only when no update of either kind runs.
// - The links open the channel's "Service" and "Privacy" addresses in the
//   browser (http and https only).
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "windows/setting_tab_page.h"

namespace SettingComponents {

class TabPageVersion : public TabPage {
 public:
  void InitControls(const std::wstring& pageName, SettingForm* form) override;
  void ReleaseControls() override;
  void Refresh() override;

  // The clicks of the two update buttons.
  void OnClickUpdateLauncher();
  void OnClickUpdateGame();

 private:
  ui::Button* btnLauncherUpdate_ = nullptr;
  ui::Label* labelLauncherVersion_ = nullptr;
  ui::Button* btnGameUpdate_ = nullptr;
  ui::Label* labelGameVersion_ = nullptr;
};

}  // namespace SettingComponents
