#include "windows/text_slot.h"

#include "platform/base/thread_check.h"
#include "platform/ui/label.h"

void ApplyTextSlot(ui::Control* control, const TextSlot& slot) {
  NBASE_CHECK_THREAD(0);
  auto* label = dynamic_cast<ui::Label*>(control);
  if (label == nullptr) return;
  if (slot.isId) {
    // A label shows its text id only while its text is empty.
    label->SetText(L"");
    label->SetTextId(slot.text);
  } else {
    label->SetText(slot.text);
  }
}
