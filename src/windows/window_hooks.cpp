#include "windows/window_hooks.h"

void InstallWindowHooks() {
  // Each form installs what the layers below call on it here.
}
