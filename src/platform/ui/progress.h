// ui::Progress, a progress bar: `bkcolor` fills the whole bar, and the part
// (value - min) / (max - min) of it is filled with `progresscolor` (and
// `progressimage`), from the left when `hor` is "true", else from the
// bottom. A label, so it may also show a text.
//
//   auto bar = std::make_unique<ui::Progress>();
//   bar->SetClass(L"progress_white");
//   bar->SetValue(42);
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/label.h"

namespace ui {

class Progress : public LabelTemplate<Control> {
 public:
  std::wstring_view GetType() const override { return L"Progress"; }

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  double GetValue() const { return value_; }
  // Clamped to min..max.
  void SetValue(double value);
  // The filled part of the bar now.
  Rect GetProgressRect() const;

  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  void ClearImageCache() override;

 protected:
  void PaintStateImages(RenderContext& ctx) override;

 private:
  bool horizontal_ = true;
  int min_ = 0;
  int max_ = 100;
  double value_ = 0;
  std::wstring progressColor_;
  ImageSlot progressImage_;
  bool stretchFore_ = true;
};

}  // namespace ui
