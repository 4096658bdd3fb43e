#include "windows/setting_form.h"

void SettingForm::InitWindow() {
  // No skin to show: the form is not opened over a main window it would
  // leave disabled.
  if (GetRoot() == nullptr) CloseWithoutResult();
}
