// One tab of the settings window's tab list, built from
// "setting/tab_label.xml": an item holding the label `tab_name`. The window
// marks the tab of the page shown as selected and its label as disabled
// (drawn black; the others grey).
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/list_box.h"

namespace SettingComponents {

class TabLabel : public ui::ListContainerElement {};

}  // namespace SettingComponents
