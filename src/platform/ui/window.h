// ui::Window, a top-level window of the kit: a native window (its host)
// holding one control tree, with the window attributes of the skin, its own
// class map and option groups, the mouse and keyboard routing to controls,
// and a message handler that receives the launcher's message numbers (sent
// in-process, or from other processes through the GTK host).
// ui::WindowImplBase builds the tree from a skin document.
//
//   class MsgBox : public ui::WindowImplBase {
//     std::wstring GetSkinFolder() override { return L"msgbox"; }
//     std::wstring GetSkinFile() override { return L"skin.xml"; }
//     std::wstring GetWindowClassName() const override { return L"MsgBox"; }
//   };
//   auto* box = new MsgBox();                  // deletes itself once closed
//   box->Create(owner, L"MsgBox");
//   box->AttachWindowClose([](int result) { ... });
//   box->CenterWindow();
//   box->ShowWindow();
//   ...
//   box->CloseWithResult(1);
//
// Closing hides the window at once; kMsgClose to HandleMessage (wparam the
// result), the close handlers, the destruction of the native window and of
// the controls, and OnFinalMessage follow in a task on thread 0 (at once
// when thread 0 has no loop and no input is being handled), so a control
// may close its window from its own handler.
//
// Input: the host calls the OnHost* members. Keys go first to
// HandleMessage (kMsgKeyDown, kMsgChar) and, unless handled, to the focused
// control; the system close command (the window manager's close, or
// Alt+F4 pressed in the window, which never reaches HandleMessage as a
// key) arrives as kMsgSysCommand with kScClose and, unless handled, closes
// the window with result 0. A disabled window takes no input and no close
// command (its owner while a modal form is open over it). A press
// focuses the control under it, or its nearest ancestor, that takes the
// focus, and otherwise takes the focus away from the focused control (see
// Control::IsNoFocus).
//
// Thread rules: Runs on thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/support_weak_callback.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/geometry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/layered_alpha.h"
#include "platform/x11/x11_display.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Box;
class WindowHost;

// Message numbers the kit itself sends to HandleMessage.
inline constexpr uint32_t kMsgClose = 0x0010;
inline constexpr uint32_t kMsgKeyDown = 0x0100;
inline constexpr uint32_t kMsgChar = 0x0102;
inline constexpr uint32_t kMsgSysCommand = 0x0112;
inline constexpr int64_t kScClose = 0xF060;

class Window : public nbase::SupportWeakCallback {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override;

  // Makes the native window (hidden) over `owner` (may be null), then
  // calls OnCreate. False when it exists already or no host was made.
  bool Create(Window* owner, std::wstring_view windowName);
  bool IsCreated() const { return host_ != nullptr; }
  // Null once the owner is gone.
  Window* GetOwner() const;
  os::WindowHandle GetHWND() const;
  WindowHost* host() const { return host_.get(); }
  const std::wstring& GetWindowName() const { return windowName_; }
  virtual std::wstring GetWindowClassName() const { return L"UIWindow"; }

  // The control tree. The window owns its root; with the shadow attached
  // the root sits inside the shadow's frame.
  void AttachRoot(std::unique_ptr<Control> root);
  Control* GetRoot() const { return root_; }
  Control* FindControl(std::wstring_view name) const;
  Control* FindControlAt(Point pt) const;

  // Window attributes of the skin (the `Window` element), in order.
  void ApplyWindowAttribute(std::wstring_view name, std::wstring_view value);
  // Sets the initial size (scaled when asked, plus the shadow insets when
  // attached); the size in force before becomes the pre-expansion size
  // when both of its values are above 0. Resizes the native window while
  // the root is not built yet.
  void SetInitSize(int cx, int cy, bool scale = true);
  Size GetInitSize() const { return initSize_; }
  Size GetPreExpansionSize() const { return preExpansionSize_; }
  // `expand` "dx,dy" (not scaled): the window takes its owner's outer size
  // less the owner's shadow insets, plus its own shadow insets, less dx and
  // dy, through the initial size (so the size set before, the card's,
  // becomes the pre-expansion size). Nothing without an owner. Evaluated
  // once; a later change of the owner's size does not follow.
  void ExpandToOwner(int dx, int dy);
  // Whether ExpandToOwner took the owner's size.
  bool IsExpanded() const { return expanded_; }
  void SetCaptionRect(const Rect& rc, bool scale = true);
  const Rect& GetCaptionRect() const { return caption_; }
  void SetShadowAttached(bool attached) { shadowAttached_ = attached; }
  bool IsShadowAttached() const { return shadowAttached_; }
  // The shadow's insets (scaled) when attached, else zero.
  Insets GetShadowInsets() const;
  // Whether the press at pt (client pixels) drags the window.
  bool HitTestCaption(Point pt) const;

  // Window-local classes (`Class` children of the window document).
  void AddClass(std::wstring name, AttributeList attributes);
  const AttributeList* FindClass(std::wstring_view name) const;

  // Option groups: members of a group deselect each other.
  void AddOptionGroup(const std::wstring& group, Control* control);
  void RemoveOptionGroup(const std::wstring& group, Control* control);
  const std::vector<Control*>* GetOptionGroup(std::wstring_view group) const;

  // The folder images of this window's skin are relative to (UTF-8, ending
  // in "/"); the resource path when empty.
  void SetSkinFolder(std::string folder) { skinFolder_ = std::move(folder); }
  const std::string& GetSkinFolder() const { return skinFolder_; }

  // The kit's create-control callback for element names it does not know.
  virtual std::unique_ptr<Control> CreateControl(std::wstring_view elementName);

  // Showing and placing. Showing a minimised window restores it.
  void ShowWindow(bool show = true, bool takeFocus = true);
  bool IsWindowVisible() const;
  void Minimize();
  bool IsMinimized() const;
  // The task bar's and window list's icon from a PNG image; false when the
  // bytes are no image (the icon stays as it was).
  bool SetIcon(const std::vector<uint8_t>& png);
  // Disabling leaves the control under the mouse (its hover look and its
  // tooltip end); the next mouse move over the enabled window finds it again.
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  // Modal forms over this window: each one opened disables the window,
  // and the window is enabled again only when the last of them has
  // closed, so the first of two forms to close does not enable it under
  // the second. Every DisableForModal is matched by one EnableAfterModal.
  void DisableForModal();
  void EnableAfterModal();
  int GetModalCount() const { return modalCount_; }
  void SetFocusToWindow();
  bool IsWindowFocused() const;
  // Over the owner when it has one that is visible, else in the work area
  // of the screen the window is on.
  void CenterWindow();
  void CenterOverOwner() { CenterWindow(); }
  Rect GetWindowRect() const;
  void SetWindowPos(const Rect& screenRect);
  void MoveWindow(int x, int y);
  void ResizeWindow(int cx, int cy);
  Rect GetClientRect() const;

  // Closing (see the header comment). A second close is ignored. Virtual
  // so a form can do its own work first (re-enable its owner, ...) and
  // then call this one.
  virtual void CloseWithResult(int result);
  void Close(int result = 0) { CloseWithResult(result); }
  bool IsClosing() const { return closing_; }
  int GetCloseResult() const { return closeResult_; }
  // Runs with the result when the window closes.
  void AttachWindowClose(std::function<void(int result)> callback);

  // Messages. SendMessage calls HandleMessage now; PostMessage calls it in
  // a later task on thread 0 (weakly bound; false when thread 0 has no
  // loop).
  virtual int64_t HandleMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled);
  int64_t SendMessage(uint32_t message, int64_t wparam = 0, int64_t lparam = 0);
  bool PostMessage(uint32_t message, int64_t wparam = 0, int64_t lparam = 0);

  // Focus, hover and capture among the controls.
  Control* GetFocusControl() const { return focus_; }
  void SetFocusControl(Control* control);
  Control* GetHotControl() const { return hot_; }
  void SetCapture(Control* control);
  void ReleaseCapture();
  Control* GetCaptureControl() const { return capture_; }

  // A control drawn over everything and hit first (a drop-down list); a
  // press outside it dismisses it, calling onDismiss. Null removes it.
  void SetPopup(Control* popup, std::function<void()> onDismiss);
  Control* GetPopup() const { return popup_; }

  // Painting.
  void Invalidate(const Rect& rc);
  void InvalidateAll();
  void NeedUpdate() { needLayout_ = true; }
  // Lays the tree out when something asked for it (or the size changed).
  void ArrangeIfNeeded();
  // The layered paint: paints the tree into the window's frame (a
  // premultiplied ARGB32 image surface of the client size, kept between
  // paints), clipped to dirty (the whole frame when it was just made), then
  // repairs its alpha by the first rule of ui::LayeredAlphaRegion that
  // applies. Returns the frame (owned by the window; null without a size).
  cairo_surface_t* OnPaint(const Rect& dirty);
  // Paints the dirty part into cr (client coordinates), alpha included:
  // through the frame (OnPaint, then copied) while the window needs one
  // (NeedsFrame), else the tree straight into cr, keeping no frame (a
  // frame of the main window's size is 4 MiB).
  void Paint(cairo_t* cr, const Rect& dirty);
  // Whether paints go through the frame: a rule of ui::LayeredAlphaRegion
  // repairs this window's alpha, or another window uses the frame as its
  // backdrop (RetainFrame).
  bool NeedsFrame() const;
  // The frame as last painted (null before the first paint): what a host
  // without a compositor shows under a translucent window over this one.
  cairo_surface_t* GetLastFrame() const { return frameSurface_; }
  // The frame for a window drawn over this one without a compositor:
  // painted whole now when there is none, and kept current from then on
  // until the last modal form over this window has closed.
  cairo_surface_t* RetainFrame();

  // Input from the host, in client pixels. `button`: 1 left, 3 right.
  void OnHostMouseMove(Point pt, uint32_t modifiers);
  void OnHostButtonDown(Point pt, int button, bool doubleClick, uint32_t modifiers);
  void OnHostButtonUp(Point pt, int button, uint32_t modifiers);
  void OnHostMouseWheel(Point pt, int delta, uint32_t modifiers);
  void OnHostMouseLeave();
  void OnHostKeyDown(int key, uint32_t modifiers);
  void OnHostKeyUp(int key, uint32_t modifiers);
  void OnHostText(std::wstring_view text);
  void OnHostFocus(bool focused);
  void OnHostResize(Size clientSize);
  void OnHostCloseRequest();

  // Called by controls as they die so the window drops its pointers.
  void ForgetControl(Control* control);
  // Called when a control is hidden: hover, focus and capture on it or
  // inside it end.
  void OnControlHidden(Control* control);

  // `edging`: the insets of the opaque card in an expanded window, and
  // `custom_shadow` / `alphafixcorner`: the alpha-fix rectangle (both
  // scaled as rectangles); the layered paint uses them. Other accepted
  // names ("sizebox", "roundcorner", ...) are kept as written.
  const Insets& GetEdging() const { return edging_; }
  const Rect& GetAlphaFixCorner() const { return alphaFix_; }
  std::optional<std::wstring> GetKeptAttribute(std::wstring_view name) const;

 protected:
  // After the native window exists; WindowImplBase builds the skin here.
  virtual void OnCreate() {}
  // After the window closed and its native window and controls are gone.
  virtual void OnFinalMessage() {}

 private:
  class DispatchScope;
  void FinishClose();
  // Steps 3 to 5 of SetInitSize: the pre-expansion size, the initial
  // size, the native window's size while the root is not built.
  void ApplyInitSize(Size size);
  void DropFrame();
  // The inputs of the layered alpha rules, as the window stands now.
  LayeredAlphaInput AlphaInput() const;
  // The system close command: to HandleMessage, then the close unless it
  // was handled.
  void SystemClose();
  void UpdateHot(Point pt, uint32_t modifiers);
  // The tooltip text of `control` or its nearest ancestor that has one.
  static std::wstring ToolTipAt(const Control* control);
  void SendTo(Control* control, EventType type, Point pt, uint32_t modifiers, int key = 0, int wheel = 0);

  std::unique_ptr<WindowHost> host_;
  Window* owner_ = nullptr;
  std::function<bool()> ownerAlive_;
  std::wstring windowName_;

  std::unique_ptr<Control> frame_;  // the root, or the shadow box holding it
  Control* root_ = nullptr;

  Size initSize_;
  Size preExpansionSize_;
  bool expanded_ = false;
  cairo_surface_t* frameSurface_ = nullptr;
  bool retainFrame_ = false;
  Rect caption_;
  bool shadowAttached_ = true;
  Insets edging_;
  Rect alphaFix_;
  std::vector<std::pair<std::wstring, std::wstring>> keptAttributes_;

  std::map<std::wstring, AttributeList, std::less<>> classes_;
  std::map<std::wstring, std::vector<Control*>, std::less<>> groups_;
  std::string skinFolder_;

  Control* focus_ = nullptr;
  Control* hot_ = nullptr;
  Control* capture_ = nullptr;
  Control* pushed_ = nullptr;  // the control the last press went to
  Control* popup_ = nullptr;
  std::function<void()> popupDismiss_;
  Point lastMouse_;

  int modalCount_ = 0;
  bool needLayout_ = true;
  Size laidOutSize_{-1, -1};
  int dispatchDepth_ = 0;
  bool closing_ = false;
  bool closePending_ = false;
  int closeResult_ = 0;
  std::vector<std::function<void(int)>> closeCallbacks_;

};

// A window built from a skin document: Create reads resource path + skin
// folder + "/" + skin file, applies its window attributes, builds the root
// (elements the kit does not know go to CreateControl) and calls
// InitWindow. A click on a control named "minbtn" minimises the window. It deletes itself after closing (OnFinalMessage), so it is
// made with new.
//
// Its HandleMessage hands the kit's messages to the members below and
// every other message (the launcher's numbers) to HandleWindowMessage.
class WindowImplBase : public Window {
 public:
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  // After the skin is built.
  virtual void InitWindow() {}

  int64_t HandleMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled) override;
  // Messages other than the kit's; `handled` starts false.
  virtual int64_t HandleWindowMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled);
  // kMsgSysCommand (kScClose: the system's close). True when handled: the
  // kit then does nothing more (no close).
  virtual bool OnSysCommand(int64_t command);
  // kMsgKeyDown. True when handled: the focused control does not get it.
  virtual bool OnKeyDown(int key, uint32_t modifiers);
  // kMsgClose: the window is closing with `result`; its controls still
  // exist.
  virtual void OnClose(int result);

 protected:
  void OnCreate() override;
  void OnFinalMessage() override;
};

}  // namespace ui
