#include "uikit_ext/skin_windows.h"

#include <vector>

#include "platform/base/thread_check.h"
#include "platform/ui/window.h"

namespace {

// A window and a weakly bound call that yields it while it lives.
struct TrackedWindow {
  const ui::Window* key;
  std::function<ui::Window*()> get;
};

std::vector<TrackedWindow>& Windows() {
  static std::vector<TrackedWindow> windows;
  return windows;
}

// Drops the windows that are gone.
void Prune() {
  std::vector<TrackedWindow>& windows = Windows();
  std::erase_if(windows, [](const TrackedWindow& w) { return w.get() == nullptr; });
}

}  // namespace

void TrackSkinWindow(ui::Window* window) {
  NBASE_CHECK_THREAD(0);
  if (!window) return;
  Prune();
  for (const TrackedWindow& w : Windows()) {
    if (w.key == window) return;
  }
  Windows().push_back({window, window->ToWeakCallback([window]() -> ui::Window* { return window; })});
}

void ForEachSkinWindow(const std::function<void(ui::Window&)>& visit) {
  NBASE_CHECK_THREAD(0);
  Prune();
  // A copy, so a visit that opens or closes windows does not disturb the walk.
  const std::vector<TrackedWindow> windows = Windows();
  for (const TrackedWindow& w : windows) {
    if (ui::Window* window = w.get()) visit(*window);
  }
}

size_t SkinWindowCount() {
  Prune();
  return Windows().size();
}
