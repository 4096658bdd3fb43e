/*
 * Walks from the sender up through its parents, so events from nested controls count as the hint
 * box's own.
 */
#include "windows/tab_pre_dlc_hint.h"

#include "platform/base/thread_check.h"
#include "platform/ui/box.h"

bool IsInsideHint(const ui::Control* sender, const ui::Control* hint) {
  NBASE_CHECK_THREAD(0);
  if (hint == nullptr) return false;
  for (const ui::Control* c = sender; c != nullptr; c = c->GetParent()) {
    if (c == hint) return true;
  }
  return false;
}
