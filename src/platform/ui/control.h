// ui::Control, the base of every control of the kit: a rectangle in its
// window with a name, a size rule for the layout (fixed, "auto" or
// "stretch", with margins and alignment), a look (background colour and
// image, state colours and images, border), visibility, enabled and mouse
// flags, a state (normal, hot, pushed, disabled), events and timers.
// Markup attributes reach it through ApplyMarkupAttribute; every subclass
// handles its own names and passes the rest to its base.
//
//   auto c = std::make_unique<ui::Control>();
//   c->ApplyMarkupAttribute(L"width", L"120");
//   c->ApplyMarkupAttribute(L"bkcolor", L"#FF202020");
//   c->AttachEvent(ui::EventType::kMouseEnter, [](const ui::EventArgs&) { return true; });
//   box->Add(std::move(c));
//
// Ownership: a container owns its children (std::unique_ptr); a window
// owns its root. A control knows its parent and window but owns neither.
// Sizes, margins and paddings are kept in pixels already scaled by the
// DPI scale (the setters scale unless told not to).
//
// Attributes the kit accepts without acting on them, and names it does not
// know, are kept (GetKeptAttribute) so that code built on the kit can read
// them, and passed to the attribute hook (ui::SetAttributeHook) as they
// are kept; none of them fails.
//
// The launcher's two control attributes: `bkimageadaptlanguage` "true"
// draws the language variants of the control's images where the skin has
// them (ui::ResolveControlImagePath, at each image's first use, so the
// attribute may stand before or after the images); `channel` hides the
// control unless one of its blank-separated names is the current channel
// (ui::GetCurrentChannel), once, when the attribute is applied.
//
// REQUIRES: a control attached to a window dies before the window does
// (the window's own tree always does; a tree built for a window and owned
// elsewhere must be destroyed first).
//
// Thread rules: Runs on thread 0. Timers run on thread 0's loop and stop when
// the control is destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/support_weak_callback.h"
#include "platform/ui/event.h"
#include "platform/ui/geometry.h"
#include "platform/ui/markup_values.h"

namespace ui {

class Box;
class Image;
class RenderContext;
class Window;

enum class ControlState { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };
enum class HorAlign { kLeft, kCenter, kRight };
enum class VerAlign { kTop, kCenter, kBottom };
enum class CursorType { kArrow, kHand, kIBeam };

// An image attribute as written, with the image it names once loaded.
struct ImageSlot {
  std::wstring value;     // the attribute text
  ImageDescriptor desc;   // parsed from value
  std::shared_ptr<Image> image;
  bool loaded = false;    // a load was tried (image may still be null)

  void Set(std::wstring_view text);
  void Drop() {
    image.reset();
    loaded = false;
  }
  bool empty() const { return desc.file.empty(); }
};

class Control : public nbase::SupportWeakCallback {
 public:
  Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control() override;

  // The markup element name of the class ("Control", "Button", ...).
  virtual std::wstring_view GetType() const { return L"Control"; }
  virtual Box* AsBox() { return nullptr; }

  // Identity and place in the tree.
  const std::wstring& GetName() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }
  Box* GetParent() const { return parent_; }
  Window* GetWindow() const { return window_; }
  // Called by the container (and the window for its root); a container
  // passes it on to its children.
  virtual void SetWindow(Window* window, Box* parent);

  // Markup. Unknown names are kept, never an error.
  virtual void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value);
  void SetAttribute(std::wstring_view name, std::wstring_view value) { ApplyMarkupAttribute(name, value); }
  // Applies the classes named (blank-separated): the global class map
  // first, then the window's own; unknown names are skipped.
  void SetClass(std::wstring_view classNames);
  // Applies an attribute list "name='value' name2='value2'".
  void ApplyAttributeList(std::wstring_view list);
  std::optional<std::wstring> GetKeptAttribute(std::wstring_view name) const;

  // `bkimageadaptlanguage`: set by the exact value "true", cleared by any
  // other.
  bool IsImageLanguageAdapted() const { return adaptLanguage_; }
  void SetImageLanguageAdapted(bool adapted) { adaptLanguage_ = adapted; }
  // `channel`: keeps the value, and hides the control when no word of it
  // (split at blanks) equals the current channel exactly; a matching list
  // leaves the visibility as it is.
  void ApplyChannelFilter(std::wstring_view value);
  // "AppStore" until `channel` is applied.
  const std::wstring& GetChannel() const { return channel_; }

  // Layout values (pixels).
  int GetFixedWidth() const { return width_; }    // px, kSizeAuto or kSizeStretch
  int GetFixedHeight() const { return height_; }
  void SetFixedWidth(int width, bool scale = true);
  void SetFixedHeight(int height, bool scale = true);
  int GetMinWidth() const { return minWidth_; }
  int GetMaxWidth() const { return maxWidth_; }
  int GetMinHeight() const { return minHeight_; }
  int GetMaxHeight() const { return maxHeight_; }
  void SetMinWidth(int v, bool scale = true);
  void SetMaxWidth(int v, bool scale = true);
  void SetMinHeight(int v, bool scale = true);
  void SetMaxHeight(int v, bool scale = true);
  const Insets& GetMargin() const { return margin_; }
  void SetMargin(const Insets& margin, bool scale = true);
  HorAlign GetHorAlign() const { return halign_; }
  VerAlign GetVerAlign() const { return valign_; }
  void SetHorAlign(HorAlign a);
  void SetVerAlign(VerAlign a);
  bool IsFloat() const { return float_; }

  // The size the control wants given the space available: fixed sizes as
  // they are, kSizeStretch for stretch, the content's size for auto
  // (plain controls: their background image's size, else 0).
  virtual Size EstimateSize(Size available);

  const Rect& GetPos() const { return rect_; }
  // Places the control; a container lays out its children.
  virtual void SetPos(const Rect& rc);
  // Asks the window to lay out again before the next paint.
  void Arrange();
  void Invalidate();

  // Flags.
  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  // Visible itself and every ancestor visible.
  bool IsVisibleInTree() const;
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  void SetMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
  bool IsKeyboardEnabled() const { return keyboardEnabled_; }
  void SetKeyboardEnabled(bool enabled) { keyboardEnabled_ = enabled; }
  // Whether a click gives this control the keyboard focus.
  virtual bool AcceptsFocus() const { return false; }
  // `nofocus`: a press on the control neither takes the focus nor takes it
  // from the focused control.
  bool IsNoFocus() const { return noFocus_; }
  bool IsFocused() const;
  void SetFocus();
  CursorType GetCursorType() const { return cursor_; }
  void SetCursorType(CursorType cursor) { cursor_ = cursor; }
  int GetAlpha() const { return alpha_; }
  void SetAlpha(int alpha);
  // `fadealpha`: the control fades in over a short time each time it is
  // shown, and out each time it is hidden (IsVisible is false at once, but
  // it is still painted while it fades). GetShowAlpha is that fade's value
  // now, 255 when none runs.
  bool IsFadeAlpha() const { return fadeAlpha_; }
  int GetShowAlpha() const { return showAlpha_; }
  // Visible, or hidden and still fading out: whether Paint draws it.
  bool IsPainted() const { return visible_ || fadingOut_; }

  ControlState GetState() const { return state_; }
  void SetState(ControlState state);
  bool IsHotFadeEnabled() const { return fadeHot_; }
  // 0..255: how much of the hot look is drawn over the normal one now.
  int GetHotAlpha() const;

  // Look. Colours are colour names of the text-colour map or "#AARRGGBB",
  // resolved at each paint.
  const std::wstring& GetBkColor() const { return bkColor_; }
  void SetBkColor(std::wstring color);
  const std::wstring& GetBkImage() const { return bkImage_.value; }
  void SetBkImage(std::wstring_view image);
  void SetStateColor(ControlState state, std::wstring color);
  const std::wstring& GetStateColor(ControlState state) const { return stateColors_[static_cast<int>(state)]; }
  void SetStateImage(ControlState state, std::wstring_view image);
  const std::wstring& GetStateImage(ControlState state) const {
    return stateImages_[static_cast<int>(state)].value;
  }
  void SetForeStateImage(ControlState state, std::wstring_view image);
  void SetBorderSize(const Insets& widths, bool scale = true);
  void SetBorderColor(std::wstring color);
  void SetBorderRound(Size round, bool scale = true);

  // The tooltip: a text, or a text id of the string table (`tooltiptext`,
  // `tooltiptextid`); the text wins when both are set.
  const std::wstring& GetToolTipText() const { return tooltip_; }
  void SetToolTipText(std::wstring text) { tooltip_ = std::move(text); }
  const std::wstring& GetToolTipTextId() const { return tooltipId_; }
  void SetToolTipTextId(std::wstring id) { tooltipId_ = std::move(id); }
  const std::wstring& GetDataId() const { return dataId_; }
  void SetDataId(std::wstring id) { dataId_ = std::move(id); }

  // Events: handlers of this control for `type` (kAll: every type).
  void AttachEvent(EventType type, EventCallback callback);
  void AttachClick(EventCallback callback) { AttachEvent(EventType::kClick, std::move(callback)); }
  void AttachSelect(EventCallback callback) { AttachEvent(EventType::kSelect, std::move(callback)); }
  void AttachTextChange(EventCallback callback) { AttachEvent(EventType::kTextChange, std::move(callback)); }
  void DetachEvent(EventType type);
  // Raises a notice: this control's handlers, then the bubbled handlers of
  // its ancestors. False when a handler stopped it or the control died in
  // a handler.
  bool FireEvent(EventType type, int64_t wparam = 0, int64_t lparam = 0);
  // Input from the window: the handlers and bubbling as for notices, then,
  // unless stopped, the control's own handling (HandleEvent).
  void SendInput(EventArgs args);

  // The topmost visible control at pt that takes the mouse: this one or,
  // for containers, a descendant. Null when pt is outside.
  virtual Control* FindControlAt(Point pt);
  // This control or a descendant with the name; null when none.
  virtual Control* FindControl(std::wstring_view name);

  // Paints the control (and, for containers, its children) clipped to
  // dirty.
  virtual void Paint(RenderContext& ctx, const Rect& dirty);

  // Timers on thread 0: OnTimer(id) every interval until KillTimer or the
  // control dies. False when thread 0 has no loop.
  bool SetTimer(int id, int intervalMs);
  void KillTimer(int id);

  // Drops loaded images so the next paint loads them again (skin reload).
  virtual void ClearImageCache();

 protected:
  // The control's own reaction to input after the handlers.
  virtual void HandleEvent(const EventArgs& args);
  virtual void OnTimer(int id);

  virtual void PaintBkColor(RenderContext& ctx);
  virtual void PaintBkImage(RenderContext& ctx);
  virtual void PaintStateColors(RenderContext& ctx);
  virtual void PaintStateImages(RenderContext& ctx);
  virtual void PaintText(RenderContext& ctx);
  virtual void PaintBorder(RenderContext& ctx);
  // Containers paint their children here, after the control's own look.
  virtual void PaintChildrenHook(RenderContext& ctx, const Rect& dirty);

  // Draws an image slot into the control's rectangle (or its dest); false
  // when there is nothing to draw.
  bool DrawImage(RenderContext& ctx, ImageSlot& slot, int alpha = 255) { return DrawImageIn(ctx, slot, rect_, alpha); }
  // The same into rc instead of the control's rectangle.
  bool DrawImageIn(RenderContext& ctx, ImageSlot& slot, const Rect& rc, int alpha = 255);
  // The image's size in pixels (loading it); 0 x 0 when none.
  Size GetImageSize(ImageSlot& slot);

 public:
  // The path an image file names, relative to the window's skin folder
  // (the resource path without a window); "" for a path outside the
  // resource path (an absolute one, or one that climbs out with ".."),
  // which draws nothing.
  std::string ResolveImagePath(const std::wstring& file) const;

 protected:

  // Draws one of the state looks: the normal slot, then the hot one faded
  // over it, or the pushed or disabled one, each falling back as the label
  // and button rules say.
  void PaintStateLook(RenderContext& ctx, std::wstring* colors, ImageSlot* images);

  // Sets the hot look's target after a state change and starts the fade.
  void StartHotFade(bool toHot);
  void EnableHotFade(bool enabled) { fadeHot_ = enabled; }

  // Whether FireEvent/SendInput may continue after a handler.
  auto AliveToken() const {
    return ToWeakCallback([] { return true; });
  }

  Rect rect_;

 private:
  friend class Window;
  bool RunHandlers(EventArgs& args);

  std::wstring name_;
  Box* parent_ = nullptr;
  Window* window_ = nullptr;

  int width_ = kSizeStretch;
  int height_ = kSizeStretch;
  int minWidth_ = 0;
  int maxWidth_ = INT32_MAX;
  int minHeight_ = 0;
  int maxHeight_ = INT32_MAX;
  Insets margin_;
  HorAlign halign_ = HorAlign::kLeft;
  VerAlign valign_ = VerAlign::kTop;
  bool float_ = false;

  bool visible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = true;
  bool noFocus_ = false;
  CursorType cursor_ = CursorType::kArrow;
  int alpha_ = 255;
  bool fadeAlpha_ = false;
  bool fadingOut_ = false;
  int showAlpha_ = 255;

  ControlState state_ = ControlState::kNormal;
  bool fadeHot_ = false;
  int hotAlpha_ = 0;    // the fade's current value
  bool hotTarget_ = false;

  std::wstring bkColor_;
  ImageSlot bkImage_;
  std::wstring stateColors_[4];
  ImageSlot stateImages_[4];
  ImageSlot foreImages_[4];
  Insets borderSize_;
  std::wstring borderColor_;
  Size borderRound_;

  bool adaptLanguage_ = false;
  std::wstring channel_ = L"AppStore";

  std::wstring tooltip_;
  std::wstring tooltipId_;
  std::wstring dataId_;

  std::vector<std::pair<EventType, EventCallback>> handlers_;
  std::vector<std::pair<std::wstring, std::wstring>> kept_;
  std::map<int, uint64_t> timers_;  // id -> generation
  uint64_t timerGeneration_ = 0;
};

}  // namespace ui
