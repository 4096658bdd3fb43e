#include "windows/scroll_dot.h"

namespace MainComponents {

void ScrollDot::InitControls() { btnDot_ = FindControl(L"btn_dot"); }

}  // namespace MainComponents
