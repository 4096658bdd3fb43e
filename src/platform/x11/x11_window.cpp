/*
 * Answers questions about X windows and edits their properties, with the requests that name a
 * window made under an X11ErrorTrap because that window may die at any moment. TopLevelWindows
 * walks the root's children and lets ClientWindowOf replace each frame by the client inside it;
 * the class and property searches filter that list and keep its topmost-first order. Handles and
 * names are checked before they reach Xlib. Lookups ask only for atoms that already exist;
 * SetSelfProperty is the one place that creates them.
 */
#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "platform/x11/x11_error_trap.h"

namespace os {
namespace {

// How deep below a frame the client window is looked for. Reparenting
// window managers put it one or two levels down.
constexpr int kClientSearchDepth = 3;

// X ids are 32 bits wide while a handle may be wider. Without the upper bound 0x1FFFFFFFF would be
// cut to 0xFFFFFFFF on the wire and name a different id.
bool Plausible(WindowHandle window) { return window != kNoWindow && window <= 0xFFFFFFFFul; }

// Xlib takes names as C strings, so a name with a NUL inside would be cut there and match another,
// shorter name.
bool UsableName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos;
}

// The atom of `name`; None when `onlyIfExists` and no client ever made it.
Atom AtomOf(Display* display, std::string_view name, bool onlyIfExists) {
  // A string_view need not end in NUL, so the name is copied before it goes to Xlib.
  std::string text(name);
  return XInternAtom(display, text.c_str(), onlyIfExists ? True : False);
}

// Children of `window`, bottom of the stacking order first. Empty when the
// window died.
std::vector<Window> Children(Display* display, Window window) {
  std::vector<Window> out;
  X11ErrorTrap trap(display);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // XQueryTree returns 0 on failure and leaves the list null for a window without children; both
  // cases give an empty result.
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
    out.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return out;
}

bool HasProperty(Display* display, Window window, Atom property) {
  X11ErrorTrap trap(display);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A length of 0 asks for no data, only for the type. A missing property also reports Success, so
  // it is the type None that tells it apart.
  int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type,
                                  &format, &items, &after, &data);
  // Xlib may allocate a buffer even when no data was asked for.
  if (data != nullptr) XFree(data);
  return status == Success && type != None;
}

// The one 32-bit WINDOW or CARDINAL value of the property, if it is that.
std::optional<unsigned long> ReadOneWindowValue(Display* display, Window window, Atom property) {
  X11ErrorTrap trap(display);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Asks for two items although one is wanted: a property with two values then shows items == 2
  // and is refused instead of passing for its first value.
  int status = XGetWindowProperty(display, window, property, 0, 2, False, AnyPropertyType, &type,
                                  &format, &items, &after, &data);
  std::optional<unsigned long> value;
  if (status == Success && data != nullptr && (type == XA_WINDOW || type == XA_CARDINAL) &&
      format == 32 && items == 1 && after == 0) {
    // Xlib hands out 32-bit items as longs.
    value = static_cast<unsigned long>(reinterpret_cast<const long*>(data)[0]) & 0xFFFFFFFFul;
  }
  if (data != nullptr) XFree(data);
  return value;
}

// The client window a root child stands for: itself when it carries
// WM_STATE or when no window manager set WM_STATE anywhere, else the first
// descendant carrying it, else itself.
Window ClientWindowOf(Display* display, Window top, Atom wmState) {
  // When the atom does not exist, no window can carry WM_STATE, so the search below the window is
  // skipped.
  if (wmState == None || HasProperty(display, top, wmState)) return top;
  std::deque<std::pair<Window, int>> queue;
  // Breadth first, so the client nearest to the frame wins. Direct children have depth 1; with a
  // limit of 3, windows at depth 3 are still tested but their children are not fetched.
  for (Window child : Children(display, top)) queue.emplace_back(child, 1);
  while (!queue.empty()) {
    // Taken by value, because pop_front destroys the queue's own element.
    auto [window, depth] = queue.front();
    queue.pop_front();
    if (HasProperty(display, window, wmState)) return window;
    if (depth < kClientSearchDepth) {
      for (Window child : Children(display, window)) queue.emplace_back(child, depth + 1);
    }
  }
  return top;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only, independent of the locale; bytes outside ASCII must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsWindow(WindowHandle window, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window)) return false;
  // Without the trap a BadWindow error would go to Xlib's default handler, which ends the process.
  X11ErrorTrap trap(d);
  XWindowAttributes attributes;
  return XGetWindowAttributes(d, window, &attributes) != 0;
}

bool IsWindowVisible(WindowHandle window, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window)) return false;
  X11ErrorTrap trap(d);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, window, &attributes) == 0) return false;
  // A mapped window below an unmapped ancestor is IsUnviewable, so this one test covers the
  // ancestors too.
  return attributes.map_state == IsViewable;
}

std::vector<WindowHandle> TopLevelWindows(_XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr) return {};
  Atom wmState = AtomOf(d, "WM_STATE", true);
  std::vector<Window> tops = Children(d, DefaultRootWindow(d));
  std::vector<WindowHandle> out;
  out.reserve(tops.size());
  // Children lists the bottom window first, so the walk runs backwards to put the topmost first. A
  // window that dies during the walk can still end up in the result, as ClientWindowOf then falls
  // back to the window itself.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    out.push_back(ClientWindowOf(d, *it, wmState));
  }
  return out;
}

std::string WindowClassName(WindowHandle window, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window)) return {};
  X11ErrorTrap trap(d);
  // Both pointers start null so that the cleanup below is right when the call fails. On success
  // each string is a separate Xlib allocation, freed only after the class has been copied.
  XClassHint hint{nullptr, nullptr};
  std::string name;
  if (XGetClassHint(d, window, &hint) != 0 && hint.res_class != nullptr) name = hint.res_class;
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return name;
}

std::vector<WindowHandle> FindWindowsByClass(std::string_view className, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  // An empty class name is refused because WindowClassName gives "" for dead and classless
  // windows, which would all match it.
  if (d == nullptr || !UsableName(className)) return {};
  std::vector<WindowHandle> out;
  for (WindowHandle window : TopLevelWindows(d)) {
    if (EqualsIgnoringAsciiCase(WindowClassName(window, d), className)) out.push_back(window);
  }
  return out;
}

WindowHandle FindWindowByClass(std::string_view className, _XDisplay* display) {
  std::vector<WindowHandle> found = FindWindowsByClass(className, display);
  return found.empty() ? kNoWindow : found.front();
}

bool HasSelfProperty(WindowHandle window, std::string_view property, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window) || !UsableName(property)) return false;
  Atom atom = AtomOf(d, property, true);
  if (atom == None) return false;
  std::optional<unsigned long> value = ReadOneWindowValue(d, window, atom);
  // Compared with the handle itself, so a property copied from another window does not count.
  return value.has_value() && *value == window;
}

std::vector<WindowHandle> FindWindowsBySelfProperty(std::string_view property,
                                                    _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !UsableName(property)) return {};
  // No atom means no window ever carried the property.
  if (AtomOf(d, property, true) == None) return {};
  std::vector<WindowHandle> out;
  for (WindowHandle window : TopLevelWindows(d)) {
    if (HasSelfProperty(window, property, d)) out.push_back(window);
  }
  return out;
}

WindowHandle FindWindowBySelfProperty(std::string_view property, _XDisplay* display) {
  std::vector<WindowHandle> found = FindWindowsBySelfProperty(property, display);
  return found.empty() ? kNoWindow : found.front();
}

bool SetSelfProperty(WindowHandle window, std::string_view property, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window) || !UsableName(property)) return false;
  // The only lookup that may create the atom, since the property is about to be written.
  Atom atom = AtomOf(d, property, false);
  if (atom == None) return false;
  // For format 32 Xlib reads one long per item, also where long has 64 bits; a 32-bit variable
  // would be read past its end.
  long value = static_cast<long>(window);
  X11ErrorTrap trap(d);
  XChangeProperty(d, window, atom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  // XChangeProperty only queues the request, so a BadWindow error is known only after a sync with
  // the server.
  return trap.SyncAndTakeError() == 0;
}

bool RemoveWindowProperty(WindowHandle window, std::string_view property, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window) || !UsableName(property)) return false;
  Atom atom = AtomOf(d, property, true);
  // Without the atom there is nothing to remove, and the answer depends only on whether the window
  // exists. That agrees with XDeleteProperty, which raises no error for an absent property.
  if (atom == None) return IsWindow(window, d);
  X11ErrorTrap trap(d);
  XDeleteProperty(d, window, atom);
  return trap.SyncAndTakeError() == 0;
}

bool HasWindowProperty(WindowHandle window, std::string_view property, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window) || !UsableName(property)) return false;
  Atom atom = AtomOf(d, property, true);
  return atom != None && HasProperty(d, window, atom);
}

std::optional<int> WindowProcessId(WindowHandle window, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(window)) return std::nullopt;
  Atom atom = AtomOf(d, "_NET_WM_PID", true);
  if (atom == None) return std::nullopt;
  std::optional<unsigned long> value = ReadOneWindowValue(d, window, atom);
  // Process ids are positive ints. A value such as 0xFFFFFFFF would turn into -1 in the cast
  // below.
  if (!value || *value == 0 || *value > 0x7FFFFFFFul) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace os
