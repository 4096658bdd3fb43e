// Applies skin classes to a control while it keeps its size: the classes of
// the launcher's state buttons ("btn_pause_predlc", "btn_continue", ...)
// set width and height "auto", which would make a button take its image's
// size at each change of look; the button keeps the width and height it had
// before instead, at every display scale.
//
//   SetClassKeepingSize(button, L"btn_continue_predlc");
//
// Thread rules: Runs on thread 0, like the controls.
#pragma once

#include <string_view>

#include "platform/ui/control.h"

// Nothing for a null control.
void SetClassKeepingSize(ui::Control* control, std::wstring_view classNames);
