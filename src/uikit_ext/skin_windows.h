// The kit windows a skin reload refreshes: each window built from a skin
// joins the list when it is created and leaves it when it is destroyed, so
// that ReloadSkinAndLanguage can drop their loaded images and repaint them.
//
//   TrackSkinWindow(form);                       // after form->Create(...)
//   ForEachSkinWindow([](ui::Window& w) { w.InvalidateAll(); });
//
// The list holds weak references: a window that is gone is skipped and
// dropped, so a window need not leave the list itself.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <cstddef>
#include <functional>

namespace ui {
class Window;
}

// Adds `window` (once; a window already listed is not added again).
void TrackSkinWindow(ui::Window* window);
// Calls `visit` for every listed window that still exists, in the order
// they were added.
void ForEachSkinWindow(const std::function<void(ui::Window&)>& visit);
// The number of listed windows that still exist.
size_t SkinWindowCount();
