// ui::ScrollBar, the scroll bar a scrollable container makes for itself
// (`vscrollbar`/`hscrollbar` "true"), styled by the classes "vscrollbar" and
// "hscrollbar" of "global.xml": a track, a thumb whose length shows the
// visible share, and optional arrow buttons (`showbutton1`/`showbutton2`).
// Dragging the thumb, pressing the track (a page) or the buttons (a line)
// scrolls the owner.
//
//   ui::ScrollBar* bar = list->GetVerticalScrollBar();
//   bar->SetScrollRange(400);    // content height less the view height
//   bar->SetScrollPos(120);
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/control.h"

namespace ui {

class ScrollableBox;

class ScrollBar : public Control {
 public:
  explicit ScrollBar(bool horizontal);

  std::wstring_view GetType() const override { return L"ScrollBar"; }
  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal) { horizontal_ = horizontal; }
  void SetOwner(ScrollableBox* owner) { owner_ = owner; }

  int GetScrollRange() const { return range_; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return pos_; }
  // Clamped to 0..range; tells the owner.
  void SetScrollPos(int pos);
  int GetLineSize() const { return line_size_; }
  void SetLineSize(int size) { line_size_ = size; }
  // The page length (the owner's view length).
  void SetPageSize(int size) { page_size_ = size; }

  bool IsShowButton1() const { return show_button1_; }
  bool IsShowButton2() const { return show_button2_; }
  Rect GetThumbRect() const;

  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  void ClearImageCache() override;

 protected:
  void HandleEvent(const EventArgs& args) override;
  void PaintStateImages(RenderContext& ctx) override;

 private:
  Rect TrackRect() const;
  ScrollableBox* owner_ = nullptr;
  bool horizontal_;
  int range_ = 0;
  int pos_ = 0;
  int line_size_ = 30;
  int page_size_ = 0;
  bool show_button1_ = true;
  bool show_button2_ = true;
  bool dragging_ = false;
  bool thumb_hot_ = false;
  Point drag_start_;
  int drag_start_pos_ = 0;
  ImageSlot thumb_images_[4];
  ImageSlot bk_images_[4];
  ImageSlot button1_images_[4];
  ImageSlot button2_images_[4];
};

}  // namespace ui
