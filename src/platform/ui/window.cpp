/*
 * Connects a native host to one tree of controls, turning what the host reports into layout,
 * painting and control events. Create makes the host and calls OnCreate, where WindowImplBase
 * loads a skin and hands the built tree to AttachRoot. Input is routed by hit testing and by the
 * focus, hover, capture and popup pointers, which do not own their controls, so ForgetControl has
 * to clear them when a control dies. Handlers may close the window or destroy controls, so weak
 * callbacks serve as life checks and CloseWithResult puts off FinishClose while input is being
 * handled.
 */
#include "platform/ui/window.h"

#include <cairo.h>

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/dpi.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/layered_alpha.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/render_context.h"
#include "platform/ui/window_host.h"
#include "platform/ui/window_list.h"

namespace ui {

namespace {

// Unscaled width of the shadow margin on each side; GetShadowInsets scales it before use.
constexpr int kShadowInset = 14;
constexpr wchar_t kShadowImage[] = L"file='../public/bk_shadow.png' corner='30,30,30,30'";

// A control counts as inside itself, and a null c gives false.
bool IsSelfOrInside(const Control* c, const Control* ancestor) {
  for (const Control* p = c; p; p = p->GetParent()) {
    if (p == ancestor) return true;
  }
  return false;
}

// The chain from the outermost ancestor down to c.
std::vector<Control*> Chain(Control* c) {
  // The parent walk collects inner controls first, so the list is reversed. A null c gives an
  // empty chain, which UpdateHot relies on when nothing is hovered.
  std::vector<Control*> chain;
  for (Control* p = c; p; p = p->GetParent()) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Clips cr to dirty, clears it to transparent and paints the window's
// controls (the frame, then a visible popup) into it.
void ClearAndPaintControls(cairo_t* cr, const Rect& dirty, Control* frame, Control* popup) {
  // The clip is set before the save below, so it survives the restore and still limits the
  // painting of the controls. It also stays on cr afterwards: a caller that goes on using cr must
  // wrap this call in its own save and restore.
  cairo_rectangle(cr, dirty.left, dirty.top, dirty.width(), dirty.height());
  cairo_clip(cr);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  RenderContext ctx(cr);
  if (frame != nullptr) frame->Paint(ctx, dirty);
  // Painted last so that it covers the frame, matching FindControlAt, which asks the popup first.
  if (popup != nullptr && popup->IsVisible()) popup->Paint(ctx, dirty);
}

}  // namespace

// Counts input being handled, so a close asked for inside it finishes
// after it (when thread 0 has no loop to post the close to).
class Window::DispatchScope {
 public:
  // Scopes nest when one input call leads to another; only the outermost one brings the depth back
  // to 0 and runs the delayed close.
  explicit DispatchScope(Window* w) : w_(w) { ++w_->dispatchDepth_; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
  ~DispatchScope() {
    // The flag is cleared before FinishClose because the window may no longer exist when that call
    // returns.
    if (--w_->dispatchDepth_ == 0 && w_->closePending_) {
      w_->closePending_ = false;
      w_->FinishClose();  // may destroy the window: nothing may follow
    }
  }

 private:
  Window* w_;
};

Window::Window() { NBASE_CHECK_THREAD(0); }

Window::~Window() {
  NBASE_CHECK_THREAD(0);
  // Leaves the list first, so nothing that walks it meets a window whose controls are already
  // going.
  RemoveFromWindowList(this);
  // The controls go while the window is still whole.
  popup_ = nullptr;
  frame_.reset();
  root_ = nullptr;
  // Goes after the controls: a dying control that holds the capture reaches host_ through
  // ForgetControl and ReleaseCapture.
  host_.reset();
  DropFrame();
}

// Can be called with no frame present. A null frameSurface_ makes the next OnPaint create a new
// surface and paint all of it.
void Window::DropFrame() {
  if (frameSurface_) cairo_surface_destroy(frameSurface_);
  frameSurface_ = nullptr;
}

bool Window::Create(Window* owner, std::wstring_view windowName) {
  NBASE_CHECK_THREAD(0);
  if (host_) return false;
  owner_ = owner;
  // The weak callback answers true only while the owner lives, which lets GetOwner test the raw
  // pointer without touching it.
  if (owner) ownerAlive_ = owner->ToWeakCallback([] { return true; });
  windowName_ = std::wstring(windowName);
  host_ = GetHostPlatform().CreateHost(this, owner);
  // The owner and the name stay recorded after this failure, and a later Create may try again
  // because host_ is still null.
  if (!host_) return false;
  AddToWindowList(this);
  host_->SetTitle(windowName_);
  auto alive = ToWeakCallback([] { return true; });
  // OnCreate may close or even destroy the window, hence the checks before the message below.
  // Create returns true in that case too.
  OnCreate();
  // Built and listed: the window hears of it (see window_list.h).
  if (alive() && host_ && !closing_) SendMessage(kMsgWindowListChanged);
  return true;
}

Window* Window::GetOwner() const {
  NBASE_CHECK_THREAD(0);
  return owner_ && ownerAlive_ && ownerAlive_() ? owner_ : nullptr;
}

os::WindowHandle Window::GetHWND() const {
  NBASE_CHECK_THREAD(0);
  return host_ ? host_->GetHandle() : os::kNoWindow;
}

void Window::AttachRoot(std::unique_ptr<Control> root) {
  NBASE_CHECK_THREAD(0);
  popup_ = nullptr;
  frame_.reset();
  root_ = nullptr;
  // The flag is read when the tree is attached, so a later SetShadowAttached changes the insets
  // but does not add or remove the shadow box.
  if (shadowAttached_) {
    auto frame = std::make_unique<Box>();
    frame->SetBkImage(kShadowImage);
    frame->GetLayout()->set_padding(GetShadowInsets());
    frame->SetWindow(this, nullptr);
    // root_ only points into the tree that frame_ owns. With a null root the shadow box still
    // becomes frame_, while root_ stays null.
    if (root) root_ = frame->Add(std::move(root));
    frame_ = std::move(frame);
  } else if (root) {
    frame_ = std::move(root);
    frame_->SetWindow(this, nullptr);
    root_ = frame_.get();
  }
  // A new tree can arrive without a change of size, so the layout has to be asked for explicitly.
  NeedUpdate();
  InvalidateAll();
}

Control* Window::FindControl(std::wstring_view name) const {
  NBASE_CHECK_THREAD(0);
  return root_ ? root_->FindControl(name) : nullptr;
}

Control* Window::FindControlAt(Point pt) const {
  NBASE_CHECK_THREAD(0);
  if (popup_ && popup_->IsVisible()) {
    // A miss in the popup falls through to the tree below it.
    if (Control* hit = popup_->FindControlAt(pt)) return hit;
  }
  return frame_ ? frame_->FindControlAt(pt) : nullptr;
}

// Attributes take effect in the order they come. "size" adds the shadow insets in force at that
// moment, so "shadowattached" counts for it only when it comes earlier.
void Window::ApplyWindowAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  if (name == L"size") {
    Size s = ParseSizePair(value);
    // The pair is passed on unscaled because SetInitSize does the scaling.
    SetInitSize(s.cx, s.cy, true);
  } else if (name == L"caption") {
    SetCaptionRect(ParseRect(value), true);
  } else if (name == L"shadowattached") {
    SetShadowAttached(ParseBool(value));
  } else if (name == L"expand") {
    Size d = ParseSizePair(value);
    ExpandToOwner(d.cx, d.cy);
  } else if (name == L"edging") {
    Rect r = ScaleRect(ParseRect(value));
    // The four numbers are distances from the window's edges, not corners of a rectangle.
    edging_ = Insets{r.left, r.top, r.right, r.bottom};
  } else if (name == L"custom_shadow" || name == L"alphafixcorner") {
    alphaFix_ = ScaleRect(ParseRect(value));
  } else if (name == L"textid") {
    if (host_) host_->SetTitle(LookupText(value));
  } else {
    // "sizebox", "roundcorner", "mininfo", "maxinfo", "heightpercent",
    // "shadowimage", "shadowcorner" and unknown names are kept, not acted
    // on.
    auto it = std::find_if(keptAttributes_.begin(), keptAttributes_.end(),
                           [name](const auto& kv) { return kv.first == name; });
    // A repeated name overwrites its value, so each name is kept once, with the last value given.
    if (it != keptAttributes_.end()) it->second = std::wstring(value);
    else keptAttributes_.emplace_back(std::wstring(name), std::wstring(value));
  }
  // The hook sees every attribute, known or not, after the window has acted on it or kept it.
  if (const WindowAttributeHook& hook = GetWindowAttributeHook()) hook(*this, name, value);
}

// Finds only names that ApplyWindowAttribute did not act on; "size" or "caption", for example,
// give nullopt.
std::optional<std::wstring> Window::GetKeptAttribute(std::wstring_view name) const {
  NBASE_CHECK_THREAD(0);
  for (const auto& kv : keptAttributes_) {
    if (kv.first == name) return kv.second;
  }
  return std::nullopt;
}

void Window::SetInitSize(int cx, int cy, bool scale) {
  NBASE_CHECK_THREAD(0);
  if (scale) {
    cx = ScaleValue(cx);
    cy = ScaleValue(cy);
  }
  // The insets are already scaled, so they are added after cx and cy have been. With a scale of 1
  // and the shadow attached, 400 x 300 becomes 428 x 328, 14 being added on each side.
  Insets s = GetShadowInsets();
  ApplyInitSize(Size{cx + s.left + s.right, cy + s.top + s.bottom});
}

void Window::ApplyInitSize(Size size) {
  // Has to come before initSize_ is overwritten. If "size" gave 428 x 328 and "expand" follows,
  // 428 x 328 becomes the pre-expansion size.
  if (initSize_.cx > 0 && initSize_.cy > 0) preExpansionSize_ = initSize_;
  initSize_ = size;
  // Once a tree is attached, the new size is only recorded and the native window keeps its bounds.
  if (host_ && !frame_) {
    Rect rc = host_->GetBounds();
    host_->SetBounds(Rect{rc.left, rc.top, rc.left + size.cx, rc.top + size.cy});
  }
}

void Window::ExpandToOwner(int dx, int dy) {
  NBASE_CHECK_THREAD(0);
  Window* owner = GetOwner();
  if (!owner) return;
  Rect r = owner->GetWindowRect();
  Insets so = owner->GetShadowInsets();
  Insets s = GetShadowInsets();
  // Swaps the owner's shadow margin for this window's own. An owner 1028 wide with insets of 14
  // has 1000 of content; a window without a shadow and with dx 10 becomes 990 wide.
  ApplyInitSize(Size{r.width() - so.left - so.right + s.left + s.right - dx,
                     r.height() - so.top - so.bottom + s.top + s.bottom - dy});
  expanded_ = true;
}

void Window::SetCaptionRect(const Rect& rc, bool scale) {
  NBASE_CHECK_THREAD(0);
  // Each value is scaled by itself, since right is not a coordinate here: HitTestCaption reads it
  // as a margin from the right edge.
  caption_ = scale ? Rect{ScaleValue(rc.left), ScaleValue(rc.top), ScaleValue(rc.right), ScaleValue(rc.bottom)} : rc;
}

Insets Window::GetShadowInsets() const {
  NBASE_CHECK_THREAD(0);
  if (!shadowAttached_) return Insets{};
  int v = ScaleValue(kShadowInset);
  return Insets{v, v, v, v};
}

// The band is measured inside the shadow. For content 400 wide and a caption of 10,0,50,36, x from
// 10 to 349 and y from 0 to 35 are in the band.
bool Window::HitTestCaption(Point pt) const {
  NBASE_CHECK_THREAD(0);
  Rect client = GetClientRect();
  client.Deflate(GetShadowInsets());
  int x = pt.x - client.left;
  int y = pt.y - client.top;
  if (x < caption_.left || x >= client.width() - caption_.right || y < caption_.top || y >= caption_.bottom) {
    return false;
  }
  // Buttons, edit fields and lists in the band take their own presses.
  for (Control* c = FindControlAt(pt); c; c = c->GetParent()) {
    // Checks the ancestors too, so a press on a label inside a button belongs to the button and
    // does not drag the window.
    if (c->AcceptsFocus()) return false;
  }
  return true;
}

void Window::AddClass(std::wstring name, AttributeList attributes) {
  NBASE_CHECK_THREAD(0);
  // A class added again under the same name replaces the earlier one.
  classes_[std::move(name)] = std::move(attributes);
}

const AttributeList* Window::FindClass(std::wstring_view name) const {
  NBASE_CHECK_THREAD(0);
  auto it = classes_.find(name);
  // The pointer refers to the map's own entry; adding other classes does not move it, but adding
  // the same name changes what it shows.
  return it == classes_.end() ? nullptr : &it->second;
}

void Window::AddOptionGroup(const std::wstring& group, Control* control) {
  NBASE_CHECK_THREAD(0);
  std::vector<Control*>& members = groups_[group];
  // The group holds plain pointers and each control once, so a single removal is enough.
  if (std::find(members.begin(), members.end(), control) == members.end()) members.push_back(control);
}

void Window::RemoveOptionGroup(const std::wstring& group, Control* control) {
  NBASE_CHECK_THREAD(0);
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  std::erase(it->second, control);
  // Empty groups are erased, so GetOptionGroup returns null rather than an empty list. A pointer
  // it gave out earlier ends here.
  if (it->second.empty()) groups_.erase(it);
}

const std::vector<Control*>* Window::GetOptionGroup(std::wstring_view group) const {
  NBASE_CHECK_THREAD(0);
  auto it = groups_.find(group);
  return it == groups_.end() ? nullptr : &it->second;
}

std::unique_ptr<Control> Window::CreateControl(std::wstring_view /*elementName*/) {
  NBASE_CHECK_THREAD(0);
  // The base window knows no extra elements; a subclass overrides this to build its own.
  return nullptr;
}

void Window::ShowWindow(bool show, bool takeFocus) {
  NBASE_CHECK_THREAD(0);
  if (!host_) return;
  if (show) {
    // The tree is laid out before the window appears, so its controls already have their
    // positions.
    ArrangeIfNeeded();
    InvalidateAll();
  }
  host_->Show(show, takeFocus);
}

bool Window::IsWindowVisible() const {
  NBASE_CHECK_THREAD(0);
  return host_ && host_->IsVisible();
}

void Window::Minimize() {
  NBASE_CHECK_THREAD(0);
  if (host_) host_->Minimize();
}

bool Window::IsMinimized() const {
  NBASE_CHECK_THREAD(0);
  return host_ && host_->IsMinimized();
}

bool Window::SetIcon(const std::vector<uint8_t>& png) {
  NBASE_CHECK_THREAD(0);
  return host_ && host_->SetIcon(png);
}

void Window::EnableWindow(bool enable) {
  NBASE_CHECK_THREAD(0);
  if (!host_) return;
  // With a capture active the hover state is left alone, as it is in OnHostMouseLeave.
  if (!enable && hot_ && !capture_) {
    // A disabled window takes no mouse input, so it would not learn that
    // the mouse moved on: the control under it is left now, and its tooltip
    // goes with it instead of showing over whatever is there when the
    // mouse comes back (a page replaced meanwhile).
    DispatchScope scope(this);
    // A point outside the client area stands for "no control under the mouse", so the hovered
    // chain gets its leave events.
    UpdateHot(Point{-1, -1}, 0);
  }
  host_->SetEnabled(enable);
}

bool Window::IsWindowEnabled() const {
  NBASE_CHECK_THREAD(0);
  return host_ && host_->IsEnabled();
}

void Window::DisableForModal() {
  NBASE_CHECK_THREAD(0);
  // Only the step from 0 to 1 disables the window. With two forms the count goes 1, 2, 1, 0, and
  // EnableAfterModal enables it at the last step.
  if (modalCount_++ == 0) EnableWindow(false);
}

void Window::EnableAfterModal() {
  NBASE_CHECK_THREAD(0);
  // A call without a matching DisableForModal is ignored, so the count cannot drop below 0.
  if (modalCount_ == 0) return;
  if (--modalCount_ == 0) {
    EnableWindow(true);
    // No form over the window draws it from its frame any more.
    if (retainFrame_) {
      retainFrame_ = false;
      // If an alpha rule still needs a frame, the next Paint makes a new one through OnPaint.
      DropFrame();
    }
  }
}

void Window::SetFocusToWindow() {
  NBASE_CHECK_THREAD(0);
  if (host_) host_->Focus();
}

bool Window::IsWindowFocused() const {
  NBASE_CHECK_THREAD(0);
  return host_ && host_->HasFocus();
}

void Window::CenterWindow() {
  NBASE_CHECK_THREAD(0);
  if (!host_) return;
  Rect rc = host_->GetBounds();
  int w = rc.width();
  int h = rc.height();
  Window* owner = GetOwner();
  // The owner decides which screen is used even while it is hidden; being visible only matters for
  // the area to centre over.
  Rect work = GetHostPlatform().GetWorkArea(owner ? owner->GetWindowRect() : rc);
  Rect area = owner && owner->IsWindowVisible() ? owner->GetWindowRect() : work;
  // An owner at left 100 and 1000 wide with a window 400 wide gives 100 + 300 = 400.
  int x = area.left + (area.width() - w) / 2;
  int y = area.top + (area.height() - h) / 2;
  // Keep the window on its screen.
  x = std::max(work.left, std::min(x, work.right - w));
  // The outer max wins when the window is taller than the work area, so its top edge stays on
  // screen. With a work area from 0 to 768 and a height of 900, the inner min gives at most -132
  // and the max brings it back to 0.
  y = std::max(work.top, std::min(y, work.bottom - h));
  SetWindowPos(Rect{x, y, x + w, y + h});
}

Rect Window::GetWindowRect() const {
  NBASE_CHECK_THREAD(0);
  return host_ ? host_->GetBounds() : Rect{};
}

void Window::SetWindowPos(const Rect& screenRect) {
  NBASE_CHECK_THREAD(0);
  if (host_) host_->SetBounds(screenRect);
}

void Window::MoveWindow(int x, int y) {
  NBASE_CHECK_THREAD(0);
  Rect rc = GetWindowRect();
  SetWindowPos(Rect{x, y, x + rc.width(), y + rc.height()});
}

void Window::ResizeWindow(int cx, int cy) {
  NBASE_CHECK_THREAD(0);
  Rect rc = GetWindowRect();
  SetWindowPos(Rect{rc.left, rc.top, rc.left + cx, rc.top + cy});
}

Rect Window::GetClientRect() const {
  NBASE_CHECK_THREAD(0);
  Rect rc = GetWindowRect();
  // Covers the whole native window, shadow margin included, with its origin at 0,0. Control
  // positions and host points are measured from there.
  return Rect{0, 0, rc.width(), rc.height()};
}

void Window::CloseWithResult(int result) {
  NBASE_CHECK_THREAD(0);
  // Also ignores a close before Create has made a host.
  if (closing_ || !host_) return;
  closing_ = true;
  closeResult_ = result;
  // The popup is dropped without calling its dismiss callback.
  if (popup_) SetPopup(nullptr, nullptr);
  host_->Show(false, false);
  if (nbase::ThreadRegistry::GetLoop(0)) {
    // Bound weakly, so the task does nothing if the window is destroyed before it runs.
    nbase::ThreadRegistry::PostTask(0, ToWeakCallback([this] { FinishClose(); }));
  } else if (dispatchDepth_ > 0) {
    // The destructor of the outermost DispatchScope picks this up.
    closePending_ = true;
  } else {
    // Here the whole close runs inside this call, so the window may be gone when CloseWithResult
    // returns.
    FinishClose();
  }
}

void Window::FinishClose() {
  NBASE_CHECK_THREAD(0);
  auto alive = ToWeakCallback([] { return true; });
  // Sent while the host and the controls still exist, so a handler can read values from them.
  SendMessage(kMsgClose, closeResult_);
  if (!alive()) return;
  // The callbacks run from a local list because one of them may attach another or destroy the
  // window. One attached during the loop is not run by this close.
  std::vector<std::function<void(int)>> callbacks = std::move(closeCallbacks_);
  closeCallbacks_.clear();
  for (auto& cb : callbacks) {
    cb(closeResult_);
    if (!alive()) return;
  }
  // Cleared before the tree goes, so ForgetControl finds no match and sends no capture change to
  // the host for dying controls.
  focus_ = hot_ = capture_ = pushed_ = nullptr;
  popup_ = nullptr;
  frame_.reset();
  root_ = nullptr;
  // Cleared again in case code run while the tree was being destroyed set one of them.
  focus_ = hot_ = capture_ = pushed_ = nullptr;
  // Leaves the list before the notice below, so the last window in it is a different one.
  RemoveFromWindowList(this);
  host_.reset();
  DropFrame();
  // The window now last in the list hears of the change.
  std::vector<Window*> windows = GetWindowList();
  if (!windows.empty()) windows.back()->SendMessage(kMsgWindowListChanged);
  // The other window's handler may have destroyed this one.
  if (!alive()) return;
  OnFinalMessage();  // may destroy the window: nothing may follow
}

void Window::AttachWindowClose(std::function<void(int result)> callback) {
  NBASE_CHECK_THREAD(0);
  if (callback) closeCallbacks_.push_back(std::move(callback));
}

int64_t Window::HandleMessage(uint32_t /*message*/, int64_t /*wparam*/, int64_t /*lparam*/, bool& handled) {
  NBASE_CHECK_THREAD(0);
  handled = false;
  return 0;
}

int64_t Window::SendMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  NBASE_CHECK_THREAD(0);
  bool handled = false;
  // Runs the handler before returning and drops its handled flag; a caller that needs the flag
  // calls HandleMessage directly, as the input methods do.
  return HandleMessage(message, wparam, lparam, handled);
}

bool Window::PostMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  NBASE_CHECK_THREAD(0);
  // The arguments are copied as numbers, so anything they point to has to live until the task
  // runs.
  return nbase::ThreadRegistry::PostTask(
      0, ToWeakCallback([this, message, wparam, lparam] { SendMessage(message, wparam, lparam); }));
}

void Window::SetFocusControl(Control* control) {
  NBASE_CHECK_THREAD(0);
  if (control == focus_) return;
  Control* old = focus_;
  // Set before the kill-focus event, so its handler sees the new focus and may change it. If the
  // handler destroys the new control, ForgetControl clears focus_ and the check below fails.
  focus_ = control;
  if (old) {
    EventArgs args;
    args.type = EventType::kKillFocus;
    old->SendInput(args);
  }
  // The kill-focus handler may have moved the focus elsewhere.
  if (control != nullptr && focus_ == control) {
    EventArgs args;
    args.type = EventType::kSetFocus;
    control->SendInput(args);
  }
}

void Window::SetCapture(Control* control) {
  NBASE_CHECK_THREAD(0);
  capture_ = control;
  // The host captures as well, so that moves and the release outside the window still arrive here.
  if (host_) host_->SetMouseCapture(control != nullptr);
}

void Window::ReleaseCapture() {
  NBASE_CHECK_THREAD(0);
  SetCapture(nullptr);
}

void Window::SetPopup(Control* popup, std::function<void()> onDismiss) {
  NBASE_CHECK_THREAD(0);
  popup_ = popup;
  // Replacing or removing a popup does not call the old dismiss callback; callers that want it
  // take it out first.
  popupDismiss_ = popup ? std::move(onDismiss) : nullptr;
  InvalidateAll();
}

void Window::Invalidate(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  if (host_ && !rc.IsEmpty()) host_->Invalidate(rc);
}

void Window::InvalidateAll() {
  NBASE_CHECK_THREAD(0);
  if (host_) host_->Invalidate(GetClientRect());
}

void Window::ArrangeIfNeeded() {
  NBASE_CHECK_THREAD(0);
  Rect client = GetClientRect();
  Size size{client.width(), client.height()};
  // The starting laidOutSize_ of -1,-1 matches no real size, so the first call lays out in any
  // case.
  if (!needLayout_ && size == laidOutSize_) return;
  laidOutSize_ = size;
  if (frame_) frame_->SetPos(client);
  // Cleared after SetPos, so a NeedUpdate raised during the layout does not cause a second pass.
  needLayout_ = false;
}

cairo_surface_t* Window::OnPaint(const Rect& dirtyIn) {
  NBASE_CHECK_THREAD(0);
  // Comes first because both the painting and the alpha inputs read the positions of the controls.
  ArrangeIfNeeded();
  Rect client = GetClientRect();
  if (client.IsEmpty()) return nullptr;
  Rect dirty = dirtyIn.Intersect(client);
  if (!frameSurface_ || cairo_image_surface_get_width(frameSurface_) != client.width() ||
      cairo_image_surface_get_height(frameSurface_) != client.height()) {
    DropFrame();
    frameSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.width(), client.height());
    // Cairo reports a failed creation through the status of the surface it returns, not through
    // null, and that surface has to be released too.
    if (cairo_surface_status(frameSurface_) != CAIRO_STATUS_SUCCESS) {
      DropFrame();
      return nullptr;
    }
    // A new surface holds none of the window's content, so a partial paint would leave the rest
    // blank.
    dirty = client;
  }
  if (dirty.IsEmpty()) return frameSurface_;
  cairo_t* cr = cairo_create(frameSurface_);
  ClearAndPaintControls(cr, dirty, frame_.get(), popup_);
  cairo_destroy(cr);
  // Cairo requires a flush before its pixels are changed directly, and the mark-dirty call after
  // the change.
  cairo_surface_flush(frameSurface_);

  const LayeredAlphaInput in = AlphaInput();
  if (std::optional<Rect> region = LayeredAlphaRegion(in)) {
    // Only freshly painted pixels are repaired; those outside dirty keep what earlier paints left
    // there.
    Rect r = region->Intersect(dirty);
    RestoreAlpha(cairo_image_surface_get_data(frameSurface_), cairo_image_surface_get_stride(frameSurface_),
                 in.window, r);
  }
  cairo_surface_mark_dirty_rectangle(frameSurface_, dirty.left, dirty.top, dirty.width(), dirty.height());
  return frameSurface_;
}

LayeredAlphaInput Window::AlphaInput() const {
  LayeredAlphaInput in;
  const Rect client = GetClientRect();
  in.window = Size{client.width(), client.height()};
  in.shadowAttached = shadowAttached_;
  in.shadow = GetShadowInsets();
  if (root_) {
    // The root's area without its padding; this stays at its default when there is no root.
    in.rootInner = root_->GetPos();
    if (Box* box = root_->AsBox()) in.rootInner.Deflate(box->GetLayout()->padding());
  }
  in.alphaFix = alphaFix_;
  in.preExpansion = preExpansionSize_;
  in.edging = edging_;
  return in;
}

bool Window::NeedsFrame() const {
  NBASE_CHECK_THREAD(0);
  return retainFrame_ || LayeredAlphaRegion(AlphaInput()).has_value();
}

cairo_surface_t* Window::RetainFrame() {
  NBASE_CHECK_THREAD(0);
  if (!retainFrame_) {
    // Set first so that NeedsFrame sends later paints through the frame. Further calls just return
    // that frame, which may be null if OnPaint could not make one.
    retainFrame_ = true;
    DropFrame();
    OnPaint(GetClientRect());
  }
  return frameSurface_;
}

void Window::Paint(cairo_t* cr, const Rect& dirtyIn) {
  NBASE_CHECK_THREAD(0);
  ArrangeIfNeeded();
  if (!NeedsFrame()) {
    // Straight into cr: nothing to repair and nobody drawing this window
    // from its frame.
    DropFrame();
    const Rect dirty = dirtyIn.Intersect(GetClientRect());
    if (dirty.IsEmpty()) return;
    // Undoes the clip that ClearAndPaintControls leaves on the host's context.
    cairo_save(cr);
    ClearAndPaintControls(cr, dirty, frame_.get(), popup_);
    cairo_restore(cr);
    return;
  }
  const Rect& dirty = dirtyIn;
  cairo_surface_t* frame = OnPaint(dirty);
  if (!frame || dirty.IsEmpty()) return;
  cairo_save(cr);
  cairo_set_source_surface(cr, frame, 0, 0);
  // SOURCE copies colour and alpha as they are. The default operator would blend, and old pixels
  // would show through the transparent parts.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, dirty.left, dirty.top, dirty.width(), dirty.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void Window::SendTo(Control* control, EventType type, Point pt, uint32_t modifiers, int key, int wheel) {
  // Lets callers pass hot_, focus_ or a hit-test result without checking for null.
  if (!control) return;
  EventArgs args;
  args.type = type;
  args.pt = pt;
  args.modifiers = modifiers;
  args.key = key;
  args.wheelDelta = wheel;
  control->SendInput(args);
}

// Tells only the controls whose hover state changes. Moving from item A to item B of the same list
// sends a leave to A and an enter to B, while the list and the root hear nothing.
void Window::UpdateHot(Point pt, uint32_t modifiers) {
  Control* target = FindControlAt(pt);
  if (target == hot_) return;
  // Leave the controls no longer under the mouse (inner ones first), enter
  // the new ones (outer ones first). A handler may destroy controls, so
  // each is checked before it is told.
  std::vector<Control*> oldChain = Chain(hot_);
  std::vector<Control*> newChain = Chain(target);
  std::vector<std::function<bool()>> oldAlive;
  std::vector<std::function<bool()>> newAlive;
  // The life checks are made before the first event, as a control may already be gone after it.
  for (Control* c : oldChain) oldAlive.emplace_back(c->ToWeakCallback([] { return true; }));
  for (Control* c : newChain) newAlive.emplace_back(c->ToWeakCallback([] { return true; }));
  // Set before the events, so ForgetControl can clear it if a handler destroys the new target.
  hot_ = target;
  for (size_t i = oldChain.size(); i-- > 0;) {
    // Compares addresses only and does not touch the controls, so a destroyed one does no harm
    // here.
    if (std::find(newChain.begin(), newChain.end(), oldChain[i]) != newChain.end()) continue;
    if (oldAlive[i]()) SendTo(oldChain[i], EventType::kMouseLeave, pt, modifiers);
  }
  for (size_t i = 0; i < newChain.size(); ++i) {
    if (std::find(oldChain.begin(), oldChain.end(), newChain[i]) != oldChain.end()) continue;
    if (newAlive[i]()) SendTo(newChain[i], EventType::kMouseEnter, pt, modifiers);
  }
  if (host_) {
    // Reads hot_ again rather than target, because a handler may have cleared or changed it.
    host_->SetCursor(hot_ ? hot_->GetCursorType() : CursorType::kArrow);
    host_->SetToolTip(ToolTipAt(hot_));
  }
}

std::wstring Window::ToolTipAt(const Control* control) {
  // The nearest control of the chain that has a tooltip: a label inside a
  // button shows the button's.
  for (const Control* c = control; c != nullptr; c = c->GetParent()) {
    // On the same control, direct text wins over a text id.
    if (!c->GetToolTipText().empty()) return c->GetToolTipText();
    if (!c->GetToolTipTextId().empty()) return LookupText(c->GetToolTipTextId());
  }
  return std::wstring();
}

void Window::OnHostMouseMove(Point pt, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  // Key, text and focus events carry this point, as they have no position of their own.
  lastMouse_ = pt;
  ArrangeIfNeeded();
  if (capture_) {
    // A captured control gets the moves wherever the mouse is, and no enter or leave events are
    // sent meanwhile.
    SendTo(capture_, EventType::kMouseMove, pt, modifiers);
    return;
  }
  UpdateHot(pt, modifiers);
  SendTo(hot_, EventType::kMouseMove, pt, modifiers);
}

void Window::OnHostButtonDown(Point pt, int button, bool doubleClick, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  ArrangeIfNeeded();
  if (popup_ && !(popup_->IsVisible() && popup_->GetPos().Contains(pt))) {
    // A press outside the drop-down closes it and goes no further.
    std::function<void()> dismiss = std::move(popupDismiss_);
    // The dismiss callback has already been moved out, since this call clears it. Running it
    // afterwards lets it open another popup without that one being removed here.
    SetPopup(nullptr, nullptr);
    if (dismiss) dismiss();
    return;
  }
  // A press may come without a move before it, for instance after the window was enabled again, so
  // the hover is brought up to date first.
  UpdateHot(pt, modifiers);
  Control* target = hot_;
  if (button == 1 && HitTestCaption(pt)) {
    if (host_) {
      Rect rc = host_->GetBounds();
      // The drag needs screen coordinates: a window at left 200 pressed at x 15 gives 215.
      host_->BeginMoveDrag(Point{rc.left + pt.x, rc.top + pt.y});
    }
    return;
  }
  if (!target) return;
  {
    // A press gives the focus to the control that takes it, or to its
    // nearest ancestor that does (a label inside a list item: the item);
    // a press on any other control (one without `nofocus`) takes it away
    // from the focused one, so an edit field commits its value when the
    // user clicks elsewhere.
    auto alive = target->ToWeakCallback([] { return true; });
    Control* taker = nullptr;
    // A press on a nofocus control, such as a toolbar button might be, leaves the focus where it
    // is.
    if (!target->IsNoFocus()) {
      for (Control* c = target; c && !taker; c = c->GetParent()) {
        if (c->AcceptsFocus() && !c->IsNoFocus()) taker = c;
      }
    }
    if (taker) {
      SetFocusControl(taker);
    } else if (focus_ && !target->IsNoFocus() && !IsSelfOrInside(target, focus_)) {
      // Reached only when the press lies outside the focused control, so pressing a part of that
      // control does not take its focus away.
      SetFocusControl(nullptr);
    }
    // A focus handler may have destroyed the target, for example by rebuilding a list.
    if (!alive()) return;
  }
  pushed_ = target;
  // Double clicks are told apart for the left button only; any other button arrives as
  // kRButtonDown.
  EventType type = button == 1 ? (doubleClick ? EventType::kDoubleClick : EventType::kButtonDown)
                               : EventType::kRButtonDown;
  SendTo(target, type, pt, modifiers);
}

void Window::OnHostButtonUp(Point pt, int button, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  // The capturing control gets the release even when the mouse has moved off it, so it can finish
  // its drag.
  Control* target = capture_ ? capture_ : FindControlAt(pt);
  pushed_ = nullptr;
  SendTo(target, button == 1 ? EventType::kButtonUp : EventType::kRButtonUp, pt, modifiers);
  // Released after the event, so the handler can still see the capture. A right-button release
  // leaves a left-button drag running.
  if (capture_ && button == 1) ReleaseCapture();
}

void Window::OnHostMouseWheel(Point pt, int delta, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  ArrangeIfNeeded();
  // The wheel goes to the control under the mouse, whatever holds the focus or the capture.
  SendTo(FindControlAt(pt), EventType::kMouseWheel, pt, modifiers, 0, delta);
}

void Window::OnHostMouseLeave() {
  NBASE_CHECK_THREAD(0);
  DispatchScope scope(this);
  if (capture_) return;
  // Runs for a disabled window as well, since ending the hover is not input to a control.
  UpdateHot(Point{-1, -1}, 0);
}

void Window::OnHostKeyDown(int key, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  // Alt has to be the only one of the three modifiers held; Alt+Shift+F4 goes on as an ordinary
  // key.
  if (key == kKeyF4 && (modifiers & (kModAlt | kModControl | kModShift)) == kModAlt) {
    // The system's key for the close command, without a window manager
    // that takes it first.
    SystemClose();
    return;
  }
  bool handled = false;
  auto alive = ToWeakCallback([] { return true; });
  HandleMessage(kMsgKeyDown, key, modifiers, handled);
  if (handled || !alive() || closing_) return;
  if (popup_ && key == kKeyEscape) {
    std::function<void()> dismiss = std::move(popupDismiss_);
    // Escape closes the popup and stops here, so the focused control does not see it.
    SetPopup(nullptr, nullptr);
    if (dismiss) dismiss();
    return;
  }
  SendTo(focus_, EventType::kKeyDown, lastMouse_, modifiers, key);
}

void Window::OnHostKeyUp(int key, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  SendTo(focus_, EventType::kKeyUp, lastMouse_, modifiers, key);
}

void Window::OnHostText(std::wstring_view text) {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  auto alive = ToWeakCallback([] { return true; });
  for (wchar_t c : text) {
    bool handled = false;
    HandleMessage(kMsgChar, c, 0, handled);
    // Checked after each character, so the rest of the text is dropped once a handler closes the
    // window.
    if (!alive() || closing_) return;
    // focus_ is read again for each character; if one moves the focus, the next goes to the new
    // control.
    if (!handled) SendTo(focus_, EventType::kChar, lastMouse_, 0, c);
  }
}

void Window::OnHostFocus(bool focused) {
  NBASE_CHECK_THREAD(0);
  DispatchScope scope(this);
  // focus_ is kept while the window is inactive, so the same control gets kSetFocus when the
  // window is active again.
  if (focus_) SendTo(focus_, focused ? EventType::kSetFocus : EventType::kKillFocus, lastMouse_, 0);
}

void Window::OnHostResize(Size /*clientSize*/) {
  NBASE_CHECK_THREAD(0);
  // The size passed in is not used; the next layout reads it from the host's bounds.
  NeedUpdate();
  InvalidateAll();
}

void Window::OnHostCloseRequest() {
  NBASE_CHECK_THREAD(0);
  if (!IsWindowEnabled()) return;
  DispatchScope scope(this);
  SystemClose();
}

void Window::SystemClose() {
  bool handled = false;
  auto alive = ToWeakCallback([] { return true; });
  HandleMessage(kMsgSysCommand, kScClose, 0, handled);
  // Goes through the virtual CloseWithResult, so a form's override also runs for a system close.
  if (alive() && !handled) CloseWithResult(0);
}

// Only compares the pointer and sends the control no events, as it is being destroyed.
void Window::ForgetControl(Control* control) {
  NBASE_CHECK_THREAD(0);
  if (focus_ == control) focus_ = nullptr;
  if (hot_ == control) hot_ = nullptr;
  if (pushed_ == control) pushed_ = nullptr;
  // Goes through ReleaseCapture so that the host's mouse capture ends too.
  if (capture_ == control) ReleaseCapture();
  if (popup_ == control) {
    popup_ = nullptr;
    popupDismiss_ = nullptr;
  }
  for (auto it = groups_.begin(); it != groups_.end();) {
    std::erase(it->second, control);
    // erase returns the next entry, which keeps the loop valid when a group becomes empty.
    it = it->second.empty() ? groups_.erase(it) : std::next(it);
  }
}

void Window::OnControlHidden(Control* control) {
  NBASE_CHECK_THREAD(0);
  // The control still exists here, unlike in ForgetControl, so it is sent its kill-focus event.
  if (focus_ && IsSelfOrInside(focus_, control)) SetFocusControl(nullptr);
  if (hot_ && IsSelfOrInside(hot_, control)) hot_ = nullptr;
  if (capture_ && IsSelfOrInside(capture_, control)) ReleaseCapture();
  if (pushed_ && IsSelfOrInside(pushed_, control)) pushed_ = nullptr;
}

void WindowImplBase::OnCreate() {
  NBASE_CHECK_THREAD(0);
  std::wstring folder = GetSkinFolder();
  std::wstring base = GetResourcePath();
  std::string skinFolder = os::WideToUtf8(base + folder);
  if (!skinFolder.empty() && skinFolder.back() != '/') skinFolder.push_back('/');
  // Set before the markup is built, so the folder is known while the controls are being made.
  SetSkinFolder(skinFolder);
  // Relative to the resource path, unlike skinFolder: "msgbox" and "skin.xml" give
  // "msgbox/skin.xml".
  std::wstring relative = folder.empty() ? GetSkinFile() : folder + L"/" + GetSkinFile();
  std::unique_ptr<Control> root;
  if (std::shared_ptr<const MarkupDocument> doc = MarkupDocument::Load(relative)) {
    root = BuildRootFromMarkup(*doc, [this](std::wstring_view name) { return CreateControl(name); }, this);
  }
  // Attached only after the whole document is read, so a size attribute met during the build still
  // resizes the native window and the shadow setting is final. A document that did not load gives
  // a null root.
  AttachRoot(std::move(root));
  if (Box* box = GetRoot() ? GetRoot()->AsBox() : nullptr) {
    box->AttachBubbledEvent(EventType::kClick, ToWeakCallback([this](const EventArgs& e) {
      if (e.sender != nullptr && e.sender->GetName() == L"minbtn") Minimize();
      return true;
    }));
  }
  // Called even when no root was built, so an override has to expect null from GetRoot and
  // FindControl.
  InitWindow();
}

void WindowImplBase::OnFinalMessage() {
  NBASE_CHECK_THREAD(0);
  // FinishClose calls this as its last step; the object has to come from new.
  delete this;
}

int64_t WindowImplBase::HandleMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled) {
  NBASE_CHECK_THREAD(0);
  handled = false;
  switch (message) {
    case kMsgSysCommand:
      handled = OnSysCommand(wparam);
      return 0;
    case kMsgKeyDown:
      handled = OnKeyDown(static_cast<int>(wparam), static_cast<uint32_t>(lparam));
      return 0;
    case kMsgClose:
      OnClose(static_cast<int>(wparam));
      // Set whatever OnClose does, since a close that has got this far is not called off.
      handled = true;
      return 0;
    case kMsgChar:
      // handled stays false, which makes OnHostText pass the character on.
      return 0;  // typed text goes to the focused control
    default:
      return HandleWindowMessage(message, wparam, lparam, handled);
  }
}

int64_t WindowImplBase::HandleWindowMessage(uint32_t /*message*/, int64_t /*wparam*/, int64_t /*lparam*/,
                                            bool& handled) {
  NBASE_CHECK_THREAD(0);
  handled = false;
  return 0;
}

bool WindowImplBase::OnSysCommand(int64_t /*command*/) {
  NBASE_CHECK_THREAD(0);
  // False lets SystemClose go on to close the window; an override returns true to keep it open.
  return false;
}

bool WindowImplBase::OnKeyDown(int /*key*/, uint32_t /*modifiers*/) {
  NBASE_CHECK_THREAD(0);
  // False passes the key on to an open popup or the focused control.
  return false;
}

void WindowImplBase::OnClose(int /*result*/) {
  NBASE_CHECK_THREAD(0);
}

}  // namespace ui
