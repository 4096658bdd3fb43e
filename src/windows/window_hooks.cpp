#include "windows/window_hooks.h"

#include "windows/dialog_boxes.h"

void InstallWindowHooks() {
  // Each form installs what the layers below call on it here.
  InstallDialogHooks();
}
