/*
 * Keeps non-owning window pointers in one vector, in joining order, for lookup by handle; a window
 * must be removed before it is destroyed.
 */
#include "platform/ui/window_list.h"

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

std::vector<Window*>& List() {
  static std::vector<Window*> windows;
  return windows;
}

}  // namespace

Window* FindWindowByHandle(os::WindowHandle handle) {
  NBASE_CHECK_THREAD(0);
  if (handle == os::kNoWindow) return nullptr;
  for (Window* w : List()) {
    if (w->GetHWND() == handle) return w;
  }
  return nullptr;
}

std::vector<Window*> GetWindowList() {
  NBASE_CHECK_THREAD(0);
  // Returns a copy, so windows joining or leaving do not disturb a caller's loop.
  return List();
}

void AddToWindowList(Window* window) {
  NBASE_CHECK_THREAD(0);
  std::vector<Window*>& windows = List();
  // Adding a listed window again leaves it at its first position.
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
}

void RemoveFromWindowList(Window* window) {
  NBASE_CHECK_THREAD(0);
  std::erase(List(), window);
}

}  // namespace ui
