#include "windows/class_keeping_size.h"

void SetClassKeepingSize(ui::Control* control, std::wstring_view classNames) {
  if (control == nullptr) return;
  const int width = control->GetFixedWidth();
  const int height = control->GetFixedHeight();
  control->SetClass(classNames);
  // The sizes are pixels already scaled.
  control->SetFixedWidth(width, false);
  control->SetFixedHeight(height, false);
  control->Invalidate();
}
