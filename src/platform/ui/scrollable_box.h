// ui::ScrollableBox, a container whose content may be taller (or wider)
// than itself: the children are laid out at their full length and shifted
// by the scroll position, painted and hit only inside the view, and a
// scroll bar (when enabled and the content does not fit) takes its width
// off the view at the right (or its height at the bottom). A direction
// scrolls only while it has a bar; a bar may be kept hidden, so that the
// direction scrolls by code alone. The mouse wheel over the box or any
// child scrolls it by `vscrollunit` pixels (default 30, scaled), unless
// wheel scrolling is switched off.
//
//   auto box = std::make_unique<ui::ScrollableBox>(std::make_unique<ui::VLayout>());
//   box->ApplyMarkupAttribute(L"vscrollbar", L"true");   // styled by class "vscrollbar"
//   box->SetScrollPos(ui::Size{0, 60});
//   box->ScrollTo(ui::Size{0, 120}, /*animate=*/true);   // glides there on thread 0's loop
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>

#include "platform/ui/box.h"
#include "platform/ui/scroll_bar.h"

namespace ui {

class ScrollableBox : public Box {
 public:
  explicit ScrollableBox(std::unique_ptr<Layout> layout = std::make_unique<VLayout>());
  ~ScrollableBox() override;

  std::wstring_view GetType() const override { return L"ScrollableBox"; }

  // Makes or removes the bars; a new bar gets the class "vscrollbar" or
  // "hscrollbar".
  void EnableScrollBar(bool vertical, bool horizontal);
  ScrollBar* GetVerticalScrollBar() const { return vbar_.get(); }
  ScrollBar* GetHorizontalScrollBar() const { return hbar_.get(); }
  // Whether the bar of one direction is drawn (true by default). A hidden
  // bar never shows and takes no space; its direction still scrolls.
  void SetScrollBarShown(bool horizontal, bool shown);
  bool IsScrollBarShown(bool horizontal) const { return horizontal ? hbarShown_ : vbarShown_; }
  // Whether the mouse wheel scrolls the box (true by default).
  void SetMouseWheelScrollEnabled(bool enabled) { wheelScroll_ = enabled; }
  bool IsMouseWheelScrollEnabled() const { return wheelScroll_; }
  // The scroll units (`vscrollunit`, `hscrollunit`), in pixels.
  int GetVerScrollUnit() const { return vscrollUnit_; }
  int GetHorScrollUnit() const { return hscrollUnit_; }

  Size GetScrollPos() const { return pos_; }
  Size GetScrollRange() const { return range_; }
  // Clamped to the range; lays the children out again. Ends a running
  // ScrollTo animation where it stands.
  void SetScrollPos(Size pos);
  // Scrolls to `pos` (clamped to the range): at once, or with `animate` in
  // kScrollAnimationSteps steps on thread 0's loop (at once without one).
  void ScrollTo(Size pos, bool animate);
  // Where the box is scrolling to: the animation's end while one runs,
  // else the scroll position.
  Size GetScrollTarget() const { return animating_ ? animTo_ : pos_; }
  bool IsScrollAnimating() const { return animating_; }
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void HomeUp() { SetScrollPos(Size{pos_.cx, 0}); }
  void EndDown() { SetScrollPos(Size{pos_.cx, range_.cy}); }
  // The area the children show in.
  const Rect& GetViewRect() const { return view_; }
  // Scrolls the least needed to show rc (in current coordinates).
  void EnsureVisible(const Rect& rc);

  void SetWindow(Window* window, Box* parent) override;
  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  void SetPos(const Rect& rc) override;
  Control* FindControlAt(Point pt) override;
  void ClearImageCache() override;

  // Called by the bars.
  void OnScrollBarMoved(ScrollBar* bar, int pos);

 protected:
  void HandleEvent(const EventArgs& args) override;
  void OnTimer(int id) override;
  Rect ChildClip() const override { return view_; }
  void PaintChildrenHook(RenderContext& ctx, const Rect& dirty) override;

 private:
  // SetScrollPos without ending the animation.
  void MoveTo(Size pos);

  std::unique_ptr<ScrollBar> vbar_;
  std::unique_ptr<ScrollBar> hbar_;
  std::wstring vbarStyle_;
  std::wstring hbarStyle_;
  Size pos_;
  Size range_;
  Rect view_;
  Insets barPadding_;
  int vscrollUnit_;
  int hscrollUnit_;
  bool barFloat_ = false;
  bool holdEnd_ = false;
  bool vbarShown_ = true;
  bool hbarShown_ = true;
  bool wheelScroll_ = true;
  bool animating_ = false;
  int animStep_ = 0;
  Size animFrom_;
  Size animTo_;
};

// A ScrollTo animation: this many steps, kScrollAnimationIntervalMs apart.
inline constexpr int kScrollAnimationSteps = 15;
inline constexpr int kScrollAnimationIntervalMs = 16;

}  // namespace ui
