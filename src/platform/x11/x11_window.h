// Top-level windows of the X server: whether a handle is still a window,
// whether it is shown, the walk over all top-level windows, and the two ways
// the launcher and the game client find each other's windows: by window
// class (WM_CLASS) and by a property in which a window carries its own
// handle ("_VHT_GAME_VN", "_VHT_LAUNCHER_VN").
//
//   os::SetSelfProperty(main_window, "_VHT_LAUNCHER_VN");
//   for (os::WindowHandle w : os::FindWindowsBySelfProperty("_VHT_GAME_VN")) ...
//   os::WindowHandle game = os::FindWindowByClass("UnityWndClass");
//   if (os::IsWindow(game) && os::IsWindowVisible(game)) ...
//
// Every function takes the connection to use as its last argument; null (the
// default) means the calling thread's own connection (ThreadDisplay). With
// no X server the queries answer false, empty or kNoWindow and the changes
// report false. Windows may die at any moment; a query about a dead window
// answers as for no window.
//
// Thread rules: any thread, each with its own connection; a connection that
// is passed in must belong to the calling thread at the time of the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/x11_display.h"

namespace os {

// True while `window` exists.
bool IsWindow(WindowHandle window, _XDisplay* display = nullptr);

// True when `window` and all its ancestors are mapped (shown).
bool IsWindowVisible(WindowHandle window, _XDisplay* display = nullptr);

// The top-level windows, topmost first. Under a window manager that frames
// its clients, each frame stands for the client window inside it (the one
// carrying WM_STATE), so class and property lookups see the application's
// own windows.
std::vector<WindowHandle> TopLevelWindows(_XDisplay* display = nullptr);

// The class part of the window's WM_CLASS, "" when it has none.
std::string WindowClassName(WindowHandle window, _XDisplay* display = nullptr);

// The top-level windows whose WM_CLASS class equals `className`, compared
// without regard to ASCII case as window class names are; topmost first.
std::vector<WindowHandle> FindWindowsByClass(std::string_view className,
                                             _XDisplay* display = nullptr);
// The first of them, kNoWindow when there is none.
WindowHandle FindWindowByClass(std::string_view className, _XDisplay* display = nullptr);

// True when `window` has the property `property` holding the window's own
// handle: type WINDOW or CARDINAL, 32-bit format, exactly one item.
bool HasSelfProperty(WindowHandle window, std::string_view property,
                     _XDisplay* display = nullptr);

// The top-level windows carrying `property` with their own handle, topmost
// first. Never creates the property's atom.
std::vector<WindowHandle> FindWindowsBySelfProperty(std::string_view property,
                                                    _XDisplay* display = nullptr);
// The first of them, kNoWindow when there is none.
WindowHandle FindWindowBySelfProperty(std::string_view property, _XDisplay* display = nullptr);

// Puts `window`'s own handle into its property `property` (type WINDOW).
// False when the window does not exist or there is no X server.
bool SetSelfProperty(WindowHandle window, std::string_view property,
                     _XDisplay* display = nullptr);

// Removes the property; true also when the window did not have it.
bool RemoveWindowProperty(WindowHandle window, std::string_view property,
                          _XDisplay* display = nullptr);

// True when the window has the property `property`, of any type. Never
// creates the property's atom.
bool HasWindowProperty(WindowHandle window, std::string_view property,
                       _XDisplay* display = nullptr);

// The process id the window's client put into its _NET_WM_PID (one 32-bit
// CARDINAL); nullopt when the window has none or is gone. The value is the
// client's own claim: check it against what the process really is before
// trusting it.
std::optional<int> WindowProcessId(WindowHandle window, _XDisplay* display = nullptr);

}  // namespace os
