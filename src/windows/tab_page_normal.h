// The settings window's general page ("setting/tab_page0.xml"): the
// language list, start with the desktop session, what the close button
// does, automatic updates, and the two speed limits (game downloads and
// the pre-download), each a no-limit option, a limit option and an edit
// box in KB/S. Every choice goes into the window's edited settings only;
// the window's Confirm takes them into effect.
//
//   page->InitControls(L"0", form);   // binds what the skin has
//   page->CommitTypedSpeeds();        // Confirm, before the settings go
//
// The edit boxes: while the player types, the text becomes its number
// capped at 10240 (SpeedTextWhileTyping); when the box loses the focus, on
// its Enter, and at Confirm when a typed value is still open, the number
// held to 100 .. 10240 is shown and stored (CommitSpeedText).
//
// Thread rules: Runs on thread 0.
#pragma once

#include <cstdint>
#include <string>

#include "core/launcher_settings.h"
#include "platform/ui/button.h"
#include "windows/setting_tab_page.h"

namespace ui {
class Combo;
class RichEdit;
}  // namespace ui

namespace SettingComponents {

class TabPageNormal : public TabPage {
 public:
  void InitControls(const std::wstring& pageName, SettingForm* form) override;
  void ReleaseControls() override;
  // Closes the language list's drop-down.
  void OnPagesScrolled() override;

  // Commits each edit box whose text changed since its last commit.
  void CommitTypedSpeeds();

 private:
  // One speed limit: its options, its edit box and its two settings.
  struct SpeedTwin {
    ui::Option* noLimit = nullptr;
    ui::Option* limit = nullptr;
    ui::RichEdit* edit = nullptr;
    bool LauncherSettings::*flag = nullptr;
    int32_t LauncherSettings::*speed = nullptr;
    // Typed since the last commit.
    bool typed = false;
  };

  void InitLanguageList();
  void BindSpeedTwin(SpeedTwin& twin, const wchar_t* noLimit, const wchar_t* limit, const wchar_t* edit);
  void CommitSpeed(SpeedTwin& twin);
  LauncherSettings& Edited();

  ui::Combo* combo_ = nullptr;
  ui::CheckBox* startCheck_ = nullptr;
  ui::Option* trayOption_ = nullptr;
  ui::Option* exitOption_ = nullptr;
  ui::Option* onOption_ = nullptr;
  ui::Option* offOption_ = nullptr;
  SpeedTwin download_;
  SpeedTwin preDownload_;
};

}  // namespace SettingComponents
