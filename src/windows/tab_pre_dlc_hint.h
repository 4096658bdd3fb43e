// The pre-download pages' hint box: the area beside the button that holds
// the title and the info text. A click on it acts as one on the button, and
// on the progress page the mouse over it shows the popup.
//
//   if (IsInsideHint(event.sender, boxHint_)) button_->Activate();
//
// Thread rules: Runs on thread 0, like the controls.
#pragma once

#include "platform/ui/control.h"

// `sender` is the hint box or lies inside it; false without a hint box.
bool IsInsideHint(const ui::Control* sender, const ui::Control* hint);
