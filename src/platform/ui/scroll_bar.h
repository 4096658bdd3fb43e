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
  int GetLineSize() const { return lineSize_; }
  void SetLineSize(int size) { lineSize_ = size; }
  // The page length (the owner's view length).
  void SetPageSize(int size) { pageSize_ = size; }

  bool IsShowButton1() const { return showButton1_; }
  bool IsShowButton2() const { return showButton2_; }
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
  int lineSize_ = 30;
  int pageSize_ = 0;
  bool showButton1_ = true;
  bool showButton2_ = true;
  bool dragging_ = false;
  bool thumbHot_ = false;
  Point dragStart_;
  int dragStartPos_ = 0;
  ImageSlot thumbImages_[4];
  ImageSlot bkImages_[4];
  ImageSlot button1Images_[4];
  ImageSlot button2Images_[4];
};

}  // namespace ui
