/*
 * Reads the control's fixed size before SetClass can replace it and puts it back afterwards, so
 * the order of these calls matters.
 */
#include "windows/class_keeping_size.h"

#include "platform/base/thread_check.h"

void SetClassKeepingSize(ui::Control* control, std::wstring_view classNames) {
  NBASE_CHECK_THREAD(0);
  if (control == nullptr) return;
  const int width = control->GetFixedWidth();
  const int height = control->GetFixedHeight();
  control->SetClass(classNames);
  // The sizes are pixels already scaled.
  control->SetFixedWidth(width, false);
  control->SetFixedHeight(height, false);
  control->Invalidate();
}
