#include "windows/tab_pre_dlc_hint.h"

#include "platform/ui/box.h"

bool IsInsideHint(const ui::Control* sender, const ui::Control* hint) {
  if (hint == nullptr) return false;
  for (const ui::Control* c = sender; c != nullptr; c = c->GetParent()) {
    if (c == hint) return true;
  }
  return false;
}
