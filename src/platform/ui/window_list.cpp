#include "platform/ui/window_list.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace ui {

namespace {

std::vector<Window*>& List() {
  static std::vector<Window*> windows;
  return windows;
}

}  // namespace

Window* FindWindowByHandle(os::WindowHandle handle) {
  if (handle == os::kNoWindow) return nullptr;
  for (Window* w : List()) {
    if (w->GetHWND() == handle) return w;
  }
  return nullptr;
}

std::vector<Window*> GetWindowList() { return List(); }

void AddToWindowList(Window* window) {
  std::vector<Window*>& windows = List();
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
}

void RemoveFromWindowList(Window* window) { std::erase(List(), window); }

}  // namespace ui
