// A text of a dialog given either as a text id of the string table
// ("STRING_...", looked up each time the label paints, so a language switch
// shows at once) or as literal text, and how a label takes it.
//
//   TextSlot title{L"STRING_NOTICE", true};
//   ApplyTextSlot(form->FindControl(L"title"), title);   // a missing label is skipped
//
// Thread rules: ApplyTextSlot: Runs on thread 0, like the controls.
#pragma once

#include <string>

namespace ui {
class Control;
}

struct TextSlot {
  std::wstring text;
  bool isId = false;
};

// Gives `control` the slot's text id or literal text; nothing when it is
// null or shows no text.
void ApplyTextSlot(ui::Control* control, const TextSlot& slot);
