/*
 * Provides the behaviour shared by all controls: markup attributes, size estimates, event
 * dispatch, state changes with fades, and painting. Input enters at SendInput, runs the control's
 * handlers, bubbles through its parents and reaches HandleEvent only if none of them returned
 * false. Setters store their value and then ask the window for a repaint, or for a new layout
 * where sizes may change; without a window they only store. The fades run on timers posted to the
 * loop of thread 0 and jump to their end when there is no loop. Paint combines the state, alpha
 * and fade values left by these steps.
 */
#include "platform/ui/control.h"

#include <cairo.h>

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/dpi.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/image.h"
#include "platform/ui/language_image.h"
#include "platform/ui/render_context.h"
#include "platform/ui/skin_path.h"
#include "platform/ui/ui_environment.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

// These ids share timers_ with the ids given to SetTimer by others. Reusing one of them would
// replace a running fade.
constexpr int kHotFadeTimer = -100;
constexpr int kShowFadeTimer = -101;
constexpr int kHotFadeIntervalMs = 25;
// From 0 to 255 takes eight ticks: seven reach 224 and the eighth, 256, is clamped to 255. At 25
// ms each that is 200 ms.
constexpr int kHotFadeStep = 32;

// An unknown word gives nullopt, and the caller then leaves the state as it is.
std::optional<ControlState> ParseState(std::wstring_view v) {
  if (v == L"normal") return ControlState::kNormal;
  if (v == L"hot") return ControlState::kHot;
  if (v == L"pushed") return ControlState::kPushed;
  if (v == L"disabled") return ControlState::kDisabled;
  return std::nullopt;
}

// The attribute names of the state looks, by state.
constexpr std::wstring_view kStateImageNames[4] = {L"normalimage", L"hotimage", L"pushedimage", L"disabledimage"};
// Like the tables beside it, this one is indexed by a number cast to ControlState, so its order
// must follow the values of that enum.
constexpr std::wstring_view kForeImageNames[4] = {L"forenormalimage", L"forehotimage", L"forepushedimage",
                                                   L"foredisabledimage"};
constexpr std::wstring_view kStateColorNames[4] = {L"normalcolor", L"hotcolor", L"pushedcolor", L"disabledcolor"};

}  // namespace

void ImageSlot::Set(std::wstring_view text) {
  NBASE_CHECK_THREAD(0);
  value = std::wstring(text);
  desc = ParseImageDescriptor(text);
  // Discards the image that belonged to the previous text, so the slot can't go on showing it.
  Drop();
}

Control::Control() { NBASE_CHECK_THREAD(0); }

Control::~Control() {
  NBASE_CHECK_THREAD(0);
  // The window holds plain pointers to controls, such as the focus control, and must let go of
  // this one before it is destroyed.
  if (window_) window_->ForgetControl(this);
}

void Control::SetWindow(Window* window, Box* parent) {
  NBASE_CHECK_THREAD(0);
  // The old window is told before window_ is overwritten. A call with the same window, such as one
  // that only changes the parent, leaves its references alone.
  if (window_ && window_ != window) window_->ForgetControl(this);
  window_ = window;
  parent_ = parent;
}

void Control::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  for (int s = 0; s < 4; ++s) {
    if (name == kStateImageNames[s]) {
      SetStateImage(static_cast<ControlState>(s), value);
      return;
    }
    if (name == kStateColorNames[s]) {
      SetStateColor(static_cast<ControlState>(s), std::wstring(value));
      return;
    }
    if (name == kForeImageNames[s]) {
      SetForeStateImage(static_cast<ControlState>(s), value);
      return;
    }
  }
  if (name == L"name") {
    SetName(std::wstring(value));
  } else if (name == L"class") {
    SetClass(value);
  } else if (name == L"width" || name == L"height") {
    // A value that doesn't parse leaves the earlier size in place.
    if (std::optional<int> v = ParseSize(value)) {
      if (name == L"width") SetFixedWidth(*v);
      else SetFixedHeight(*v);
    }
  } else if (name == L"minwidth") {
    // A negative result is ignored, so the limit already set stays in force. The other three
    // limits work the same way.
    if (int v = ParsePixels(value); v >= 0) SetMinWidth(v);
  } else if (name == L"maxwidth") {
    if (int v = ParsePixels(value); v >= 0) SetMaxWidth(v);
  } else if (name == L"minheight") {
    if (int v = ParsePixels(value); v >= 0) SetMinHeight(v);
  } else if (name == L"maxheight") {
    if (int v = ParsePixels(value); v >= 0) SetMaxHeight(v);
  } else if (name == L"margin") {
    SetMargin(ParseInsets(value));
  } else if (name == L"halign") {
    if (value == L"left") SetHorAlign(HorAlign::kLeft);
    else if (value == L"center") SetHorAlign(HorAlign::kCenter);
    else if (value == L"right") SetHorAlign(HorAlign::kRight);
  } else if (name == L"valign") {
    if (value == L"top") SetVerAlign(VerAlign::kTop);
    else if (value == L"center") SetVerAlign(VerAlign::kCenter);
    else if (value == L"bottom") SetVerAlign(VerAlign::kBottom);
  } else if (name == L"float") {
    float_ = ParseBool(value);
  } else if (name == L"bkcolor") {
    SetBkColor(std::wstring(value));
  } else if (name == L"bkimage") {
    SetBkImage(value);
  } else if (name == L"bordersize") {
    // One number for every side, or four.
    Insets in = ParseInsets(value);
    if (value.find(L',') == std::wstring_view::npos) in = Insets{in.left, in.left, in.left, in.left};
    SetBorderSize(in);
  } else if (name == L"leftbordersize" || name == L"topbordersize" || name == L"rightbordersize" ||
             name == L"bottombordersize") {
    // Written straight to one side, so the scaling and the repaint that SetBorderSize would do are
    // done here. The first letter is enough to tell the four names apart.
    int v = ScaleValue(ParsePixels(value));
    if (name[0] == L'l') borderSize_.left = v;
    else if (name[0] == L't') borderSize_.top = v;
    else if (name[0] == L'r') borderSize_.right = v;
    else borderSize_.bottom = v;
    Invalidate();
  } else if (name == L"bordercolor") {
    SetBorderColor(std::wstring(value));
  } else if (name == L"borderround") {
    SetBorderRound(ParseSizePair(value));
  } else if (name == L"fadehot") {
    EnableHotFade(ParseBool(value));
  } else if (name == L"fadealpha") {
    fadeAlpha_ = ParseBool(value);
  } else if (name == L"visible") {
    SetVisible(ParseBool(value));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == L"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(ParseBool(value));
  } else if (name == L"nofocus") {
    noFocus_ = ParseBool(value);
  } else if (name == L"cursortype") {
    if (value == L"arrow") SetCursorType(CursorType::kArrow);
    else if (value == L"hand") SetCursorType(CursorType::kHand);
    else if (value == L"ibeam") SetCursorType(CursorType::kIBeam);
  } else if (name == L"alpha") {
    SetAlpha(ParseInt(value));
  } else if (name == L"state") {
    if (std::optional<ControlState> s = ParseState(value)) SetState(*s);
  } else if (name == L"tooltiptext") {
    tooltip_ = std::wstring(value);
  } else if (name == L"tooltiptextid") {
    tooltipId_ = std::wstring(value);
  } else if (name == L"dataid") {
    dataId_ = std::wstring(value);
  } else if (name == L"bkimageadaptlanguage") {
    SetImageLanguageAdapted(value == L"true");
  } else if (name == L"channel") {
    ApplyChannelFilter(value);
  } else {
    // "bkcolor1", "fadevisible", "menu", "cache", "renderoffset",
    // "receivepointer", the "fade..." settings, and names nobody knows are
    // kept.
    auto it = std::find_if(kept_.begin(), kept_.end(), [name](const auto& kv) { return kv.first == name; });
    // A repeated name overwrites its entry, so there is one entry per name, with the latest value.
    // The hook runs after the store and can therefore already read the value through
    // GetKeptAttribute.
    if (it != kept_.end()) it->second = std::wstring(value);
    else kept_.emplace_back(std::wstring(name), std::wstring(value));
    if (const AttributeHook& hook = GetAttributeHook()) hook(*this, name, value);
  }
}

void Control::SetClass(std::wstring_view classNames) {
  NBASE_CHECK_THREAD(0);
  for (const std::wstring& name : SplitWords(classNames)) {
    // A global class wins over a window class of the same name, and window classes are found only
    // once the control has a window. Names are applied from left to right, so a later class
    // overrides an earlier one; unknown names are skipped.
    const AttributeList* list = FindGlobalClass(name);
    if (!list && window_) list = window_->FindClass(name);
    if (!list) continue;
    AttributeList copy = *list;  // an attribute may itself change the maps
    for (const auto& [n, v] : copy) ApplyMarkupAttribute(n, v);
  }
}

void Control::ApplyAttributeList(std::wstring_view list) {
  NBASE_CHECK_THREAD(0);
  for (const auto& [n, v] : ParseAttributeList(list)) ApplyMarkupAttribute(n, v);
}

std::optional<std::wstring> Control::GetKeptAttribute(std::wstring_view name) const {
  NBASE_CHECK_THREAD(0);
  for (const auto& kv : kept_) {
    if (kv.first == name) return kv.second;
  }
  return std::nullopt;
}

void Control::ApplyChannelFilter(std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  channel_ = std::wstring(value);
  bool listed = false;
  for (const std::wstring& word : SplitWords(value)) listed = listed || word == GetCurrentChannel();
  // Only ever hides: a listed channel doesn't make a hidden control visible. An empty value lists
  // no channel and so hides the control, but a visible attribute applied later can still show it.
  if (!listed) SetVisible(false);
  Invalidate();
}

void Control::SetFixedWidth(int width, bool scale) {
  NBASE_CHECK_THREAD(0);
  // A negative value is stored as given, since scaling would change a marker that EstimateSize
  // compares exactly.
  width_ = (width >= 0 && scale) ? ScaleValue(width) : width;
  Arrange();
}

void Control::SetFixedHeight(int height, bool scale) {
  NBASE_CHECK_THREAD(0);
  height_ = (height >= 0 && scale) ? ScaleValue(height) : height;
  Arrange();
}

void Control::SetMinWidth(int v, bool scale) {
  NBASE_CHECK_THREAD(0);
  minWidth_ = scale ? ScaleValue(v) : v;
  Arrange();
}
void Control::SetMaxWidth(int v, bool scale) {
  NBASE_CHECK_THREAD(0);
  maxWidth_ = scale ? ScaleValue(v) : v;
  Arrange();
}
void Control::SetMinHeight(int v, bool scale) {
  NBASE_CHECK_THREAD(0);
  minHeight_ = scale ? ScaleValue(v) : v;
  Arrange();
}
void Control::SetMaxHeight(int v, bool scale) {
  NBASE_CHECK_THREAD(0);
  maxHeight_ = scale ? ScaleValue(v) : v;
  Arrange();
}

void Control::SetMargin(const Insets& margin, bool scale) {
  NBASE_CHECK_THREAD(0);
  margin_ = scale ? ScaleInsets(margin) : margin;
  Arrange();
}

void Control::SetHorAlign(HorAlign a) {
  NBASE_CHECK_THREAD(0);
  halign_ = a;
  Arrange();
}

void Control::SetVerAlign(VerAlign a) {
  NBASE_CHECK_THREAD(0);
  valign_ = a;
  Arrange();
}

Size Control::GetImageSize(ImageSlot& slot) {
  NBASE_CHECK_THREAD(0);
  if (slot.empty()) return Size{};
  // With a target rectangle the size is its right and bottom edge, so the offset counts too:
  // 4,4,20,20 gives 20 by 20. The image needn't be loaded for this.
  if (slot.desc.dest) {
    Rect d = slot.desc.destScale ? ScaleRect(*slot.desc.dest) : *slot.desc.dest;
    return Size{d.right, d.bottom};
  }
  if (!slot.loaded) ResolveControlImagePath(*this, slot);
  if (!slot.image) return Size{};
  Size sz{slot.image->width(), slot.image->height()};
  // If only a part of the image is used, that part sets the size and not the whole picture.
  if (slot.desc.source && !slot.desc.source->IsEmpty()) sz = Size{slot.desc.source->width(), slot.desc.source->height()};
  return ScaleSize(sz);
}

Size Control::EstimateSize(Size /*available*/) {
  NBASE_CHECK_THREAD(0);
  Size sz{width_, height_};
  // Only the automatic sides come from an image, the normal state image before the background. A
  // width of 80 with automatic height and a 60 by 24 image gives 80 by 24 at a scale of one.
  if (width_ == kSizeAuto || height_ == kSizeAuto) {
    ImageSlot& slot = !stateImages_[0].empty() ? stateImages_[0] : bkImage_;
    Size img = GetImageSize(slot);
    if (width_ == kSizeAuto) sz.cx = img.cx;
    if (height_ == kSizeAuto) sz.cy = img.cy;
  }
  return sz;
}

void Control::SetPos(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  if (rc == rect_) return;
  Rect old = rect_;
  rect_ = rc;
  if (window_) {
    // Both areas need a repaint: the old one to remove the control's picture, the new one to draw
    // it.
    window_->Invalidate(old);
    window_->Invalidate(rc);
  }
}

// Requests a new layout and a repaint of the whole window, since a change in one control's size
// can move others.
void Control::Arrange() {
  NBASE_CHECK_THREAD(0);
  if (window_) {
    window_->NeedUpdate();
    window_->InvalidateAll();
  }
}

void Control::Invalidate() {
  NBASE_CHECK_THREAD(0);
  if (window_) window_->Invalidate(rect_);
}

void Control::SetVisible(bool visible) {
  NBASE_CHECK_THREAD(0);
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible && window_) window_->OnControlHidden(this);
  if (fadeAlpha_) {
    // Fades in when shown and out when hidden; the layout and the mouse
    // treat it as hidden at once. Without a loop to animate on, at once.
    fadingOut_ = !visible && SetTimer(kShowFadeTimer, kHotFadeIntervalMs);
    // A show starts from 0 if the timer could be set. A hide fades from the present alpha; if it
    // can't be animated, alpha returns to 255 so that the next show isn't left half faded.
    if (visible) showAlpha_ = SetTimer(kShowFadeTimer, kHotFadeIntervalMs) ? 0 : 255;
    else if (!fadingOut_) showAlpha_ = 255;
  }
  Arrange();
}

bool Control::IsVisibleInTree() const {
  NBASE_CHECK_THREAD(0);
  // One hidden ancestor is enough to hide the control, whatever its own flag says.
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::SetEnabled(bool enabled) {
  NBASE_CHECK_THREAD(0);
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Enabling always gives kNormal, even with the pointer over the control; hot returns with the
  // next mouse enter.
  SetState(enabled ? ControlState::kNormal : ControlState::kDisabled);
  // The window treats a disabled control like a hidden one.
  if (!enabled && window_) window_->OnControlHidden(this);
  Invalidate();
}

bool Control::IsFocused() const {
  NBASE_CHECK_THREAD(0);
  return window_ && window_->GetFocusControl() == this;
}

void Control::SetFocus() {
  NBASE_CHECK_THREAD(0);
  if (window_) window_->SetFocusControl(this);
}

void Control::SetAlpha(int alpha) {
  NBASE_CHECK_THREAD(0);
  alpha_ = std::clamp(alpha, 0, 255);
  Invalidate();
}

void Control::SetState(ControlState state) {
  NBASE_CHECK_THREAD(0);
  if (state_ == state) return;
  ControlState old = state_;
  state_ = state;
  if (fadeHot_) {
    // Only the step from normal to hot fades in. Pushed sets full strength, so going from pushed
    // back to hot needs no fade.
    if (state == ControlState::kHot && old == ControlState::kNormal) StartHotFade(true);
    else if (state == ControlState::kNormal) StartHotFade(false);
    else if (state == ControlState::kPushed) hotAlpha_ = 255;
  }
  Invalidate();
}

int Control::GetHotAlpha() const {
  NBASE_CHECK_THREAD(0);
  // Without the fade the strength follows from the state alone and hotAlpha_ plays no part.
  if (!fadeHot_) return state_ == ControlState::kHot ? 255 : 0;
  return hotAlpha_;
}

void Control::StartHotFade(bool toHot) {
  NBASE_CHECK_THREAD(0);
  // Only the direction is set, so a fade turned round midway goes on from where it is: at 96 with
  // the pointer leaving, the next value is 64.
  hotTarget_ = toHot;
  if (!SetTimer(kHotFadeTimer, kHotFadeIntervalMs)) {
    hotAlpha_ = toHot ? 255 : 0;  // no loop to animate on
  }
}

void Control::SetBkColor(std::wstring color) {
  NBASE_CHECK_THREAD(0);
  bkColor_ = std::move(color);
  Invalidate();
}

void Control::SetBkImage(std::wstring_view image) {
  NBASE_CHECK_THREAD(0);
  bkImage_.Set(image);
  Invalidate();
}

void Control::SetStateColor(ControlState state, std::wstring color) {
  NBASE_CHECK_THREAD(0);
  // A hot colour turns the fade on, even after an earlier fadehot="false". SetStateImage does the
  // same for a hot image, but SetForeStateImage doesn't.
  if (state == ControlState::kHot) fadeHot_ = true;
  stateColors_[static_cast<int>(state)] = std::move(color);
  Invalidate();
}

void Control::SetStateImage(ControlState state, std::wstring_view image) {
  NBASE_CHECK_THREAD(0);
  if (state == ControlState::kHot) fadeHot_ = true;
  stateImages_[static_cast<int>(state)].Set(image);
  Invalidate();
}

void Control::SetForeStateImage(ControlState state, std::wstring_view image) {
  NBASE_CHECK_THREAD(0);
  foreImages_[static_cast<int>(state)].Set(image);
  Invalidate();
}

void Control::SetBorderSize(const Insets& widths, bool scale) {
  NBASE_CHECK_THREAD(0);
  borderSize_ = scale ? ScaleInsets(widths) : widths;
  Invalidate();
}

void Control::SetBorderColor(std::wstring color) {
  NBASE_CHECK_THREAD(0);
  borderColor_ = std::move(color);
  Invalidate();
}

void Control::SetBorderRound(Size round, bool scale) {
  NBASE_CHECK_THREAD(0);
  borderRound_ = scale ? ScaleSize(round) : round;
  Invalidate();
}

void Control::AttachEvent(EventType type, EventCallback callback) {
  NBASE_CHECK_THREAD(0);
  // Empty callbacks are dropped here, because RunHandlers calls each stored one without a test.
  if (callback) handlers_.emplace_back(type, std::move(callback));
}

void Control::DetachEvent(EventType type) {
  NBASE_CHECK_THREAD(0);
  // Only an exact match is removed, so handlers attached for kAll still see this type.
  std::erase_if(handlers_, [type](const auto& h) { return h.first == type; });
}

// Runs the control's own handlers in the order attached, then those for bubbled events on each
// ancestor from the parent up. The first false ends it. The result is also false if the control
// was destroyed, so callers know to touch nothing more.
bool Control::RunHandlers(EventArgs& args) {
  auto alive = AliveToken();
  // An index with a fresh size check is used because a handler may attach or detach others, which
  // would invalidate iterators.
  for (size_t i = 0; i < handlers_.size(); ++i) {
    if (handlers_[i].first != args.type && handlers_[i].first != EventType::kAll) continue;
    EventCallback cb = handlers_[i].second;  // the handler may detach itself
    bool goOn = cb(args);
    // The token is tested before the loop goes on, as handlers_ and parent_ no longer exist if the
    // callback destroyed the control.
    if (!alive() || !goOn) return false;
  }
  for (Box* p = parent_; p; p = p->GetParent()) {
    bool goOn = p->RunBubbled(args);
    if (!alive() || !goOn) return false;
  }
  return true;
}

// Sends a notice to handlers only. Unlike SendInput it doesn't go on to HandleEvent.
bool Control::FireEvent(EventType type, int64_t wparam, int64_t lparam) {
  NBASE_CHECK_THREAD(0);
  EventArgs args;
  args.type = type;
  args.sender = this;
  args.wparam = wparam;
  args.lparam = lparam;
  return RunHandlers(args);
}

void Control::SendInput(EventArgs args) {
  NBASE_CHECK_THREAD(0);
  args.sender = this;
  auto alive = AliveToken();
  // The built-in reaction comes last, so a handler can suppress it by returning false.
  if (!RunHandlers(args) || !alive()) return;
  HandleEvent(args);
}

void Control::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  switch (args.type) {
    case EventType::kButtonDown:
    case EventType::kButtonUp:
    case EventType::kDoubleClick:
    case EventType::kRButtonDown:
    case EventType::kRButtonUp:
    case EventType::kMouseMove:
    case EventType::kMouseWheel:
      // A control that does nothing with the mouse passes it to its
      // container (a label inside a list item, a scrollable ancestor).
      if (parent_ && (enabled_ || args.type == EventType::kMouseWheel)) {
        // Calls the parent's HandleEvent directly, so its handlers don't run a second time and the
        // sender stays the control that was hit. A disabled control keeps presses and moves to
        // itself and passes on only the wheel, so scrolling still works over it.
        static_cast<Control*>(parent_)->HandleEvent(args);
      }
      break;
    case EventType::kMouseEnter:
      // The test keeps a disabled control from losing its disabled look when the pointer passes
      // over it.
      if (enabled_) SetState(ControlState::kHot);
      break;
    case EventType::kMouseLeave:
      if (enabled_) SetState(ControlState::kNormal);
      break;
    case EventType::kSetFocus:
    case EventType::kKillFocus:
      Invalidate();
      break;
    default:
      break;
  }
}

Control* Control::FindControlAt(Point pt) {
  NBASE_CHECK_THREAD(0);
  // enabled_ is not tested, so a disabled control is still found and covers what lies beneath it.
  // With the mouse switched off the control is passed over.
  if (!visible_ || !rect_.Contains(pt) || !mouseEnabled_) return nullptr;
  return this;
}

Control* Control::FindControl(std::wstring_view name) {
  NBASE_CHECK_THREAD(0);
  return name_ == name ? this : nullptr;
}

// Starts a repeating timer that runs until KillTimer or until the same id is set again. False
// means that nothing was scheduled, and the fades then jump to their end value.
bool Control::SetTimer(int id, int intervalMs) {
  NBASE_CHECK_THREAD(0);
  if (!nbase::ThreadRegistry::GetLoop(0)) return false;
  // Each start gets a new number. A tick still queued from an earlier start of the same id finds a
  // different number and stops, so two chains never run side by side.
  uint64_t generation = ++timerGeneration_;
  timers_[id] = generation;
  // Intervals below 1 ms are raised to 1 ms, so the timer can't repost itself without a delay. The
  // loop takes microseconds: 25 ms becomes 25000.
  int64_t delayUs = static_cast<int64_t>(std::max(1, intervalMs)) * 1000;
  // Each run posts the next one first, so OnTimer may kill the timer or
  // destroy the control.
  auto tick = std::make_shared<std::function<void()>>();
  *tick = ToWeakCallback([this, id, generation, delayUs, weakTick = std::weak_ptr(tick)] {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second != generation) return;
    // The function holds only a weak pointer to itself, since a strong one would form a cycle that
    // is never freed. The queued task holds the strong one, so the function goes away once nothing
    // more is posted.
    if (auto next = weakTick.lock()) {
      nbase::ThreadRegistry::PostDelayedTask(0, [next] { (*next)(); }, delayUs);
    }
    OnTimer(id);
  });
  return nbase::ThreadRegistry::PostDelayedTask(0, [tick] { (*tick)(); }, delayUs);
}

void Control::KillTimer(int id) {
  NBASE_CHECK_THREAD(0);
  // The queued tick is not withdrawn; it finds its id missing, does nothing and posts no
  // successor.
  timers_.erase(id);
}

void Control::OnTimer(int id) {
  NBASE_CHECK_THREAD(0);
  if (id == kShowFadeTimer) {
    // The clamp makes the value land exactly on 0 or 255, which the equality test below relies on.
    // Without it 224 + 32 would pass 255 and the timer would never stop. The hot fade below
    // depends on the same.
    showAlpha_ = std::clamp(showAlpha_ + (fadingOut_ ? -kHotFadeStep : kHotFadeStep), 0, 255);
    if (showAlpha_ == (fadingOut_ ? 0 : 255)) {
      KillTimer(kShowFadeTimer);
      if (fadingOut_) {
        fadingOut_ = false;
        showAlpha_ = 255;  // ready for the next show
      }
    }
    Invalidate();
    return;
  }
  if (id != kHotFadeTimer) return;
  hotAlpha_ = std::clamp(hotAlpha_ + (hotTarget_ ? kHotFadeStep : -kHotFadeStep), 0, 255);
  if (hotAlpha_ == (hotTarget_ ? 255 : 0)) KillTimer(kHotFadeTimer);
  Invalidate();
}

void Control::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  // Dropping an image leaves its text and parsed descriptor in place, so it can be resolved again
  // when next needed.
  bkImage_.Drop();
  for (ImageSlot& s : stateImages_) s.Drop();
  for (ImageSlot& s : foreImages_) s.Drop();
}

std::string Control::ResolveImagePath(const std::wstring& file) const {
  NBASE_CHECK_THREAD(0);
  // The window's own skin folder comes first, and the global resource path is used if there is no
  // window or its folder is empty.
  std::string folder = window_ && !window_->GetSkinFolder().empty() ? window_->GetSkinFolder()
                                                                      : os::WideToUtf8(GetResourcePath());
  // "" (nothing drawn) for a path that would leave the skin.
  return ResolveSkinPath(folder, os::WideToUtf8(file));
}

// Returns whether an image was drawn, which PaintStateLook uses to fall back to another state's
// image.
bool Control::DrawImageIn(RenderContext& ctx, ImageSlot& slot, const Rect& rc, int alpha) {
  NBASE_CHECK_THREAD(0);
  if (slot.empty() || alpha <= 0) return false;
  if (!slot.loaded) ResolveControlImagePath(*this, slot);
  if (!slot.image) return false;
  Rect dest = rc;
  if (slot.desc.dest) {
    Rect d = slot.desc.destScale ? ScaleRect(*slot.desc.dest) : *slot.desc.dest;
    // The target rectangle is relative to the area's top left corner: 4,4,20,20 in an area at
    // 100,50 becomes 104,54,120,70.
    dest = Rect{rc.left + d.left, rc.top + d.top, rc.left + d.right, rc.top + d.bottom};
  }
  Rect source = slot.desc.source.value_or(Rect{});
  // The corners are passed twice, as given and scaled. The image's fade and the caller's alpha
  // multiply: 128 and 128 give 128 * 128 / 255 = 64.
  ctx.DrawImage(*slot.image, dest, source, slot.desc.corner, ScaleInsets(slot.desc.corner),
                slot.desc.fade * alpha / 255, slot.desc.xtiled, slot.desc.ytiled);
  return true;
}

void Control::Paint(RenderContext& ctx, const Rect& dirty) {
  NBASE_CHECK_THREAD(0);
  // The control's own alpha and the show fade multiply, so a control set to 128 and halfway
  // through its fade at 128 is painted at 64.
  int alpha = alpha_ * showAlpha_ / 255;
  if (!IsPainted() || rect_.Intersect(dirty).IsEmpty() || alpha == 0) return;
  cairo_t* cr = ctx.cairo();
  // A translucent control is drawn at full strength into a group and blended once as a whole.
  // Blending each layer separately would let the background show through the text and children.
  // The pop below must match this push, so there can be no return between them.
  if (alpha < 255) cairo_push_group(cr);
  // Back to front: each step paints over the ones before it, and the children come last, on top of
  // the border.
  PaintBkColor(ctx);
  PaintBkImage(ctx);
  PaintStateColors(ctx);
  PaintStateImages(ctx);
  PaintText(ctx);
  PaintBorder(ctx);
  PaintChildrenHook(ctx, dirty);
  if (alpha < 255) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
}

void Control::PaintBkColor(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  std::optional<uint32_t> c = ResolveColor(bkColor_);
  if (!c) return;
  // Both radii must be above zero for round corners; otherwise a plain rectangle is filled.
  if (borderRound_.cx > 0 && borderRound_.cy > 0) ctx.FillRoundRect(rect_, borderRound_, *c);
  else ctx.FillRect(rect_, *c);
}

void Control::PaintBkImage(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  DrawImage(ctx, bkImage_);
}

// Paints the look for the present state from either table, and a null table is skipped. Disabled
// falls back to normal, and pushed to hot and then to normal; the first that can be drawn ends the
// search.
void Control::PaintStateLook(RenderContext& ctx, std::wstring* colors, ImageSlot* images) {
  NBASE_CHECK_THREAD(0);
  auto fill = [&](const std::wstring& name, int alpha) -> bool {
    std::optional<uint32_t> c = ResolveColor(name);
    if (!c) return false;
    ctx.FillRect(rect_, *c, alpha);
    return true;
  };
  auto normal = static_cast<int>(ControlState::kNormal);
  auto hot = static_cast<int>(ControlState::kHot);
  auto pushed = static_cast<int>(ControlState::kPushed);
  auto disabled = static_cast<int>(ControlState::kDisabled);
  if (colors) {
    if (state_ == ControlState::kDisabled) {
      if (!fill(colors[disabled], 255)) fill(colors[normal], 255);
    } else if (state_ == ControlState::kPushed) {
      if (!fill(colors[pushed], 255) && !fill(colors[hot], 255)) fill(colors[normal], 255);
    } else {
      // The normal colour stays as the base and the hot one is laid over it at the strength of the
      // fade, so the two blend into each other.
      fill(colors[normal], 255);
      if (int a = GetHotAlpha(); a > 0) fill(colors[hot], a);
    }
  }
  if (images) {
    if (state_ == ControlState::kDisabled) {
      if (!DrawImage(ctx, images[disabled])) DrawImage(ctx, images[normal]);
    } else if (state_ == ControlState::kPushed) {
      if (!DrawImage(ctx, images[pushed]) && !DrawImage(ctx, images[hot])) DrawImage(ctx, images[normal]);
    } else {
      int a = GetHotAlpha();
      // While fully hot the hot image alone is drawn; during the fade both.
      if (a < 255 || images[hot].empty()) DrawImage(ctx, images[normal]);
      if (a > 0) DrawImage(ctx, images[hot], a);
    }
  }
}

void Control::PaintStateColors(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  PaintStateLook(ctx, stateColors_, nullptr);
}

void Control::PaintStateImages(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  PaintStateLook(ctx, nullptr, stateImages_);
  // The foreground images follow the same state rules and lie over the state images.
  PaintStateLook(ctx, nullptr, foreImages_);
}

// Draws nothing here; controls with text, such as Combo, override it.
void Control::PaintText(RenderContext& /*ctx*/) {
  NBASE_CHECK_THREAD(0);
}

void Control::PaintBorder(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  std::optional<uint32_t> c = ResolveColor(borderColor_);
  if (!c || borderSize_.IsZero()) return;
  if (borderRound_.cx > 0 && borderRound_.cy > 0) {
    // A rounded outline has a single width, taken from the left side; only the straight border
    // uses all four.
    ctx.DrawRoundBorder(rect_, borderSize_.left, borderRound_, *c);
  } else {
    ctx.DrawBorder(rect_, borderSize_, *c);
  }
}

void Control::PaintChildrenHook(RenderContext& /*ctx*/, const Rect& /*dirty*/) {
  NBASE_CHECK_THREAD(0);
}

}  // namespace ui
