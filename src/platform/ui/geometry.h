// The kit's plain geometry values: points, sizes, rectangles (left, top,
// right, bottom; right and bottom exclusive) and insets. Client coordinates
// of a window unless a name says otherwise.
//
//   ui::Rect rc{0, 0, 100, 40};
//   rc.Deflate(ui::Insets{5, 2, 5, 2});   // {5, 2, 95, 38}
//   bool inside = rc.Contains({10, 10});
//
// Thread rules: plain values, usable on any thread.
#pragma once

#include <algorithm>

namespace ui {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size&) const = default;
};

struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Insets&) const = default;
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const Rect&) const = default;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void Deflate(const Insets& in) {
    left += in.left;
    top += in.top;
    right -= in.right;
    bottom -= in.bottom;
  }
  void Inflate(const Insets& in) {
    left -= in.left;
    top -= in.top;
    right += in.right;
    bottom += in.bottom;
  }
  // The common part; an empty rectangle at the origin when there is none.
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  // The smallest rectangle holding both; an empty one counts for nothing.
  Rect Union(const Rect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return Rect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
};

}  // namespace ui
