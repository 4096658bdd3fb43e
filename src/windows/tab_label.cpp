/*
 * Keeps a news tab's name highlighted while the mouse is over it. InitControls caches the child
 * controls and subscribes to enter and leave; the handlers then change only the name's state, and
 * leave a disabled name alone.
 */
#include "windows/tab_label.h"

#include "platform/base/thread_check.h"

namespace MainComponents {

void TabLabel::InitControls() {
  NBASE_CHECK_THREAD(0);
  tabName_ = dynamic_cast<ui::Label*>(FindControl(L"tab_name"));
  tabLine_ = FindControl(L"tab_line");
  AttachEvent(ui::EventType::kMouseEnter,
              ToWeakCallback([this](const ui::EventArgs& event) { return OnMouseEnter(event); }));
  AttachEvent(ui::EventType::kMouseLeave,
              ToWeakCallback([this](const ui::EventArgs& event) { return OnMouseLeave(event); }));
}

bool TabLabel::OnMouseEnter(const ui::EventArgs& /*event*/) {
  NBASE_CHECK_THREAD(0);
  if (tabName_ != nullptr && tabName_->IsEnabled()) {
    tabName_->SetState(ui::ControlState::kHot);
    tabName_->Invalidate();
  }
  return false;
}

bool TabLabel::OnMouseLeave(const ui::EventArgs& /*event*/) {
  NBASE_CHECK_THREAD(0);
  if (tabName_ != nullptr && !IsSelected() && tabName_->IsEnabled()) {
    tabName_->SetState(ui::ControlState::kNormal);
    tabName_->Invalidate();
  }
  return false;
}

// The mouse handlers stay attached, so their null tests are what keep an event arriving after this
// from using a dropped control.
void TabLabel::Release() {
  NBASE_CHECK_THREAD(0);
  tabName_ = nullptr;
  tabLine_ = nullptr;
}

}  // namespace MainComponents
