/*
 * Caches the dot's button so btn_dot() needs no tree search.
 */
#include "windows/scroll_dot.h"

#include "platform/base/thread_check.h"

namespace MainComponents {

void ScrollDot::InitControls() {
  NBASE_CHECK_THREAD(0);
  btnDot_ = FindControl(L"btn_dot");
}

}  // namespace MainComponents
