/*
 * Lays out, paints and hit-tests a tree of child controls, and manages the children's lifetime. A
 * box passes its visible children to its layout twice: EstimateSize measures them for automatic
 * sizes, and SetPos places them inside the padding, which recurses through nested boxes. Rows and
 * columns share one algorithm written against an abstract axis. Changes to the child list finish
 * with Arrange, and the tab box adds a selected index that it corrects whenever children come or
 * go.
 */
#include "platform/ui/box.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/render_context.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

// The upper limit is applied last, so hi wins when lo is greater than hi, a case in which
// std::clamp would be undefined.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// One axis of a row or column layout, so HLayout and VLayout share one
// algorithm: "main" runs along the row, "cross" across it.
struct Axis {
  bool horizontal;
  int Main(Size s) const { return horizontal ? s.cx : s.cy; }
  int Cross(Size s) const { return horizontal ? s.cy : s.cx; }
  int MainBefore(const Insets& m) const { return horizontal ? m.left : m.top; }
  int MainAfter(const Insets& m) const { return horizontal ? m.right : m.bottom; }
  int CrossBefore(const Insets& m) const { return horizontal ? m.top : m.left; }
  int CrossAfter(const Insets& m) const { return horizontal ? m.bottom : m.right; }
  int MainMin(const Control* c) const { return horizontal ? c->GetMinWidth() : c->GetMinHeight(); }
  int MainMax(const Control* c) const { return horizontal ? c->GetMaxWidth() : c->GetMaxHeight(); }
  int CrossMin(const Control* c) const { return horizontal ? c->GetMinHeight() : c->GetMinWidth(); }
  int CrossMax(const Control* c) const { return horizontal ? c->GetMaxHeight() : c->GetMaxWidth(); }
  int MainStart(const Rect& r) const { return horizontal ? r.left : r.top; }
  int MainLength(const Rect& r) const { return horizontal ? r.width() : r.height(); }
  int CrossStart(const Rect& r) const { return horizontal ? r.top : r.left; }
  int CrossLength(const Rect& r) const { return horizontal ? r.height() : r.width(); }
  Size MakeSize(int main, int cross) const { return horizontal ? Size{main, cross} : Size{cross, main}; }
  // Turns axis positions back into x and y. In a column, mainPos 10, crossPos 5, mainLen 20 and
  // crossLen 30 give Rect{5, 10, 35, 30}.
  Rect MakeRect(int mainPos, int crossPos, int mainLen, int crossLen) const {
    return horizontal ? Rect{mainPos, crossPos, mainPos + mainLen, crossPos + crossLen}
                      : Rect{crossPos, mainPos, crossPos + crossLen, mainPos + mainLen};
  }
  // Where in the cross direction a child smaller than the room goes.
  int CrossOffset(const Control* c, int room, int len) const {
    if (horizontal) {
      if (c->GetVerAlign() == VerAlign::kCenter) return (room - len) / 2;
      if (c->GetVerAlign() == VerAlign::kBottom) return room - len;
    } else {
      if (c->GetHorAlign() == HorAlign::kCenter) return (room - len) / 2;
      if (c->GetHorAlign() == HorAlign::kRight) return room - len;
    }
    return 0;
  }
};

// Sums of many children's lengths are taken in 64 bits and held to
// kMaxExtent, so a long row cannot overflow (every single value is held to
// the markup's pixel range already).
constexpr int64_t kMaxExtent = int64_t{1} << 29;
int Held(int64_t v) { return static_cast<int>(std::clamp(v, -kMaxExtent, kMaxExtent)); }

// Works in three passes: measure every child and add up the fixed lengths, share the rest among
// stretch children, then place them all in order. Placement has to wait because a stretch length
// depends on every other child.
Size ArrangeLine(const Axis& ax, const std::vector<Control*>& items, const Rect& rc, int childMargin) {
  struct Entry {
    Control* c;
    Size sz;
    bool stretch;
    int main;
  };
  std::vector<Entry> entries;
  int64_t used = 0;  // fixed lengths, all margins and the gaps
  for (Control* c : items) {
    const Insets& m = c->GetMargin();
    // Each child is offered the whole main length, not what its neighbours leave, while the cross
    // length is already reduced by its margins.
    Size avail = ax.MakeSize(ax.MainLength(rc), ax.CrossLength(rc) - ax.CrossBefore(m) - ax.CrossAfter(m));
    Size sz = c->EstimateSize(avail);
    Entry e{c, sz, ax.Main(sz) == kSizeStretch, 0};
    used += int64_t{ax.MainBefore(m)} + ax.MainAfter(m);
    if (!e.stretch) {
      e.main = Clamp(ax.Main(sz), ax.MainMin(c), ax.MainMax(c));
      used += e.main;
    }
    entries.push_back(e);
  }
  // There is one gap fewer than there are children. Three children with a childMargin of -4 add
  // -8, which leaves 8 pixels more to share.
  if (!entries.empty()) used += int64_t{childMargin} * static_cast<int64_t>(entries.size() - 1);

  // Stretch children share what is left; one whose share breaks its
  // minimum or maximum takes that limit and the others share again.
  int64_t leftOver = ax.MainLength(rc) - used;
  std::vector<Entry*> open;
  for (Entry& e : entries) {
    if (e.stretch) open.push_back(&e);
  }
  // With 300 left for three children, of which one has a maximum of 50, the first share is 100.
  // That child takes 50 and leaves, and the other two get 250 / 2 = 125 each. Every repeated pass
  // removes at least one child, so the loop ends.
  while (!open.empty()) {
    int share = Held(leftOver / static_cast<int64_t>(open.size()));
    bool changed = false;
    for (auto it = open.begin(); it != open.end();) {
      Entry* e = *it;
      int lo = ax.MainMin(e->c);
      int hi = ax.MainMax(e->c);
      if (share < lo || share > hi) {
        e->main = share < lo ? lo : hi;
        leftOver -= e->main;
        it = open.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    if (changed) continue;
    // The last child also takes the remainder of the division, so the row is filled exactly: 100
    // over three children gives 33, 33 and 34.
    for (size_t i = 0; i < open.size(); ++i) {
      open[i]->main =
          i + 1 == open.size() ? Held(leftOver - int64_t{share} * static_cast<int64_t>(open.size() - 1)) : share;
    }
    break;
  }

  int64_t pos = ax.MainStart(rc);
  int crossNeeded = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    const Insets& m = e.c->GetMargin();
    pos += ax.MainBefore(m);
    int room = ax.CrossLength(rc) - ax.CrossBefore(m) - ax.CrossAfter(m);
    int cross = ax.Cross(e.sz) == kSizeStretch ? room : ax.Cross(e.sz);
    // The limits apply to a stretch child too, so it can end up smaller than the room and is then
    // placed by its alignment.
    cross = Clamp(cross, ax.CrossMin(e.c), ax.CrossMax(e.c));
    int crossPos = ax.CrossStart(rc) + ax.CrossBefore(m) + ax.CrossOffset(e.c, room, cross);
    e.c->SetPos(ax.MakeRect(Held(pos), crossPos, std::max(0, e.main), std::max(0, cross)));
    pos += int64_t{e.main} + ax.MainAfter(m);
    if (i + 1 < entries.size()) pos += childMargin;
    crossNeeded = std::max(crossNeeded, Held(int64_t{cross} + ax.CrossBefore(m) + ax.CrossAfter(m)));
  }
  // The main size is the distance covered from the start of rc, margins and gaps included, and may
  // exceed rc when fixed children do not fit.
  return ax.MakeSize(Held(pos - ax.MainStart(rc)), crossNeeded);
}

// Measures without room to share out, so a stretch child counts with its minimum; its kSizeStretch
// marker must not enter the sum. A fixed child of 50 and a stretch child with minimum 20, with a
// childMargin of 4 and no margins, need 74.
Size EstimateLine(const Axis& ax, const std::vector<Control*>& items, Size available, int childMargin) {
  int64_t main = 0;
  int cross = 0;
  for (Control* c : items) {
    const Insets& m = c->GetMargin();
    Size sz = c->EstimateSize(available);
    int mlen = ax.Main(sz) == kSizeStretch ? ax.MainMin(c) : Clamp(ax.Main(sz), ax.MainMin(c), ax.MainMax(c));
    int clen = ax.Cross(sz) == kSizeStretch ? ax.CrossMin(c) : Clamp(ax.Cross(sz), ax.CrossMin(c), ax.CrossMax(c));
    main += int64_t{mlen} + ax.MainBefore(m) + ax.MainAfter(m);
    cross = std::max(cross, Held(int64_t{clen} + ax.CrossBefore(m) + ax.CrossAfter(m)));
  }
  if (!items.empty()) main += int64_t{childMargin} * static_cast<int64_t>(items.size() - 1);
  return ax.MakeSize(Held(main), cross);
}

}  // namespace

// Stores values already scaled, whereas set_padding and set_child_margin take theirs as given. The
// result tells Box::ApplyMarkupAttribute whether to arrange again or to try the name elsewhere.
bool Layout::ApplyAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  if (name == L"padding") {
    padding_ = ScaleInsets(ParseInsets(value));
    return true;
  }
  if (name == L"childmargin") {
    childMargin_ = ScaleValue(ParsePixels(value));
    return true;
  }
  return false;
}

// Each child is placed on its own against rc, so children may overlap. The result is the largest
// width and the largest height including margins, which can come from two different children.
Size Layout::ArrangeChildren(const std::vector<Control*>& items, const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  Size content;
  for (Control* c : items) {
    const Insets& m = c->GetMargin();
    Size room{rc.width() - m.left - m.right, rc.height() - m.top - m.bottom};
    Size sz = c->EstimateSize(room);
    int w = Clamp(sz.cx == kSizeStretch ? room.cx : sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    int h = Clamp(sz.cy == kSizeStretch ? room.cy : sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    int x = rc.left + m.left;
    if (c->GetHorAlign() == HorAlign::kCenter) x += (room.cx - w) / 2;
    else if (c->GetHorAlign() == HorAlign::kRight) x = rc.right - m.right - w;
    int y = rc.top + m.top;
    if (c->GetVerAlign() == VerAlign::kCenter) y += (room.cy - h) / 2;
    else if (c->GetVerAlign() == VerAlign::kBottom) y = rc.bottom - m.bottom - h;
    c->SetPos(Rect{x, y, x + std::max(0, w), y + std::max(0, h)});
    content.cx = std::max(content.cx, w + m.left + m.right);
    content.cy = std::max(content.cy, h + m.top + m.bottom);
  }
  return content;
}

Size Layout::EstimateContent(const std::vector<Control*>& items, Size available) {
  NBASE_CHECK_THREAD(0);
  Size content;
  for (Control* c : items) {
    const Insets& m = c->GetMargin();
    Size sz = c->EstimateSize(available);
    // A stretch child contributes its minimum only, since it has no size of its own to ask for.
    int w = sz.cx == kSizeStretch ? c->GetMinWidth() : Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    int h = sz.cy == kSizeStretch ? c->GetMinHeight() : Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    content.cx = std::max(content.cx, w + m.left + m.right);
    content.cy = std::max(content.cy, h + m.top + m.bottom);
  }
  return content;
}

Size HLayout::ArrangeChildren(const std::vector<Control*>& items, const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  return ArrangeLine(Axis{true}, items, rc, child_margin());
}

Size HLayout::EstimateContent(const std::vector<Control*>& items, Size available) {
  NBASE_CHECK_THREAD(0);
  return EstimateLine(Axis{true}, items, available, child_margin());
}

Size VLayout::ArrangeChildren(const std::vector<Control*>& items, const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  return ArrangeLine(Axis{false}, items, rc, child_margin());
}

Size VLayout::EstimateContent(const std::vector<Control*>& items, Size available) {
  NBASE_CHECK_THREAD(0);
  return EstimateLine(Axis{false}, items, available, child_margin());
}

// The layout must not be null: measuring, placing and attribute handling use it without a test.
Box::Box(std::unique_ptr<Layout> layout) : layout_(std::move(layout)) {
  NBASE_CHECK_THREAD(0);
}

// Virtual calls in a destructor stop at the class being destroyed, so this runs Box::RemoveAll
// even when the object was a derived box.
Box::~Box() {
  NBASE_CHECK_THREAD(0);
  // Children die first, while the box is still a Box for their window.
  RemoveAll();
}

Control* Box::Add(std::unique_ptr<Control> child) {
  NBASE_CHECK_THREAD(0);
  // Goes through the virtual AddAt, so a derived box that overrides only that one still sees every
  // added child.
  return AddAt(std::move(child), items_.size());
}

Control* Box::AddAt(std::unique_ptr<Control> child, size_t index) {
  NBASE_CHECK_THREAD(0);
  if (!child) return nullptr;
  Control* raw = child.get();
  // An index past the end appends. The child is in the list and knows its window and parent before
  // Arrange runs.
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  raw->SetWindow(GetWindow(), this);
  Arrange();
  return raw;
}

bool Box::Remove(Control* child) {
  NBASE_CHECK_THREAD(0);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() == child) {
      // The child leaves the list before it is destroyed, so code running in its destructor finds
      // no half-dead entry in items_.
      std::unique_ptr<Control> dying = std::move(*it);
      items_.erase(it);
      dying.reset();
      Arrange();
      return true;
    }
  }
  return false;
}

void Box::RemoveAll() {
  NBASE_CHECK_THREAD(0);
  // Takes children from the back, each out of the list before it dies at the end of the pass.
  // Arrange runs once, after the last.
  while (!items_.empty()) {
    std::unique_ptr<Control> dying = std::move(items_.back());
    items_.pop_back();
  }
  Arrange();
}

Control* Box::GetItemAt(size_t index) const {
  NBASE_CHECK_THREAD(0);
  return index < items_.size() ? items_[index].get() : nullptr;
}

// Compares addresses only and does not touch the child, so any pointer may be asked about.
int Box::GetItemIndex(const Control* child) const {
  NBASE_CHECK_THREAD(0);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

bool Box::SetItemIndex(Control* child, size_t index) {
  NBASE_CHECK_THREAD(0);
  const int from = GetItemIndex(child);
  if (from < 0) return false;
  std::unique_ptr<Control> moving = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  // The index counts positions after the child was taken out. Moving a to 1 in a, b, c gives b, a,
  // c, and an index of 5 puts it last.
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(moving));
  Arrange();
  return true;
}

void Box::AttachBubbledEvent(EventType type, EventCallback callback) {
  NBASE_CHECK_THREAD(0);
  // Empty callbacks are dropped here because RunBubbled calls its entries without testing them.
  if (callback) bubbled_.emplace_back(type, std::move(callback));
}

void Box::DetachBubbledEvent(EventType type) {
  NBASE_CHECK_THREAD(0);
  // Removes every handler attached under exactly this type; handlers attached as kAll stay unless
  // kAll is passed.
  std::erase_if(bubbled_, [type](const auto& h) { return h.first == type; });
}

// Runs matching handlers in the order they were attached. False means a handler stopped the event
// or the box was destroyed meanwhile, so the caller must not assume the box still exists.
bool Box::RunBubbled(EventArgs& args) {
  auto alive = AliveToken();
  for (size_t i = 0; i < bubbled_.size(); ++i) {
    if (bubbled_[i].first != args.type && bubbled_[i].first != EventType::kAll) continue;
    // The callback is copied because a handler may attach or detach others, which can move or
    // destroy the entry being run.
    EventCallback cb = bubbled_[i].second;
    bool goOn = cb(args);
    // The alive test comes before the loop looks at bubbled_ again, since a handler may have
    // destroyed this box.
    if (!alive() || !goOn) return false;
  }
  return true;
}

void Box::SetWindow(Window* window, Box* parent) {
  NBASE_CHECK_THREAD(0);
  Control::SetWindow(window, parent);
  for (auto& c : items_) c->SetWindow(window, this);
}

void Box::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  // The layout is asked first, so its names do not reach Control, and only a layout change
  // triggers Arrange here.
  if (layout_->ApplyAttribute(name, value)) {
    Arrange();
  } else if (name == L"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else {
    Control::ApplyMarkupAttribute(name, value);
  }
}

// The pointers are borrowed from items_ and are valid only until a child is removed. Measuring and
// placing both use this list, so hidden children take part in neither.
std::vector<Control*> Box::VisibleItems() const {
  NBASE_CHECK_THREAD(0);
  std::vector<Control*> out;
  for (const auto& c : items_) {
    if (c->IsVisible()) out.push_back(c.get());
  }
  return out;
}

Size Box::EstimateSize(Size available) {
  NBASE_CHECK_THREAD(0);
  Size sz = Control::EstimateSize(available);
  // Children are measured only if a side is automatic. Padding is taken off the available room and
  // added back to the content: content 80 wide with 5 on each side asks for 90, unless Control's
  // own estimate is larger.
  if (GetFixedWidth() == kSizeAuto || GetFixedHeight() == kSizeAuto) {
    const Insets& p = layout_->padding();
    Size inner{available.cx - p.left - p.right, available.cy - p.top - p.bottom};
    Size content = layout_->EstimateContent(VisibleItems(), inner);
    if (GetFixedWidth() == kSizeAuto) sz.cx = std::max(sz.cx, content.cx + p.left + p.right);
    if (GetFixedHeight() == kSizeAuto) sz.cy = std::max(sz.cy, content.cy + p.top + p.bottom);
  }
  return sz;
}

void Box::SetPos(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  // The box takes its own rectangle first, then places the children in the deflated copy.
  Control::SetPos(rc);
  Rect inner = rc;
  inner.Deflate(layout_->padding());
  layout_->ArrangeChildren(VisibleItems(), inner);
}

Control* Box::FindControlAt(Point pt) {
  NBASE_CHECK_THREAD(0);
  if (!IsVisible() || !rect_.Contains(pt)) return nullptr;
  if (mouseChild_ && ChildClip().Contains(pt)) {
    // Searches backwards because painting runs forwards, so the child painted last, on top, gets
    // the hit first. A box that ignores the mouse itself can still return a child.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (Control* hit = (*it)->FindControlAt(pt)) return hit;
    }
  }
  return IsMouseEnabled() ? this : nullptr;
}

// Searches depth first, starting with the box itself, so the first match in child order wins when
// names repeat.
Control* Box::FindControl(std::wstring_view name) {
  NBASE_CHECK_THREAD(0);
  if (GetName() == name) return this;
  for (auto& c : items_) {
    if (Control* found = c->FindControl(name)) return found;
  }
  return nullptr;
}

void Box::PaintChildrenHook(RenderContext& ctx, const Rect& dirty) {
  NBASE_CHECK_THREAD(0);
  // Children receive the narrowed clip, and those lying wholly outside it are skipped.
  Rect clip = ChildClip().Intersect(dirty);
  if (clip.IsEmpty()) return;
  RenderContext::ScopedClip scope(ctx, clip);
  for (auto& c : items_) {
    if (c->IsPainted() && !c->GetPos().Intersect(clip).IsEmpty()) c->Paint(ctx, clip);
  }
}

void Box::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  Control::ClearImageCache();
  for (auto& c : items_) c->ClearImageCache();
}

Control* TabBox::Add(std::unique_ptr<Control> child) {
  NBASE_CHECK_THREAD(0);
  return AddAt(std::move(child), GetCount());
}

Control* TabBox::AddAt(std::unique_ptr<Control> child, size_t index) {
  NBASE_CHECK_THREAD(0);
  Control* raw = Box::AddAt(std::move(child), index);
  if (!raw) return nullptr;
  int i = GetItemIndex(raw);
  // A child inserted at or before the selected one pushes it along: with 1 selected, inserting at
  // 0 makes it 2, so the same child stays shown.
  if (curSel_ >= i && curSel_ >= 0 && GetCount() > 1) ++curSel_;
  // With no selection yet, the first child is taken, or the one whose index matches selectedid.
  // With selectedid 2, the first two children stay hidden until the third arrives. No kTabSelect
  // is raised for this.
  if (curSel_ < 0 && (initialSel_ < 0 || initialSel_ == i)) curSel_ = i;
  ShowSelected();
  return raw;
}

bool TabBox::Remove(Control* child) {
  NBASE_CHECK_THREAD(0);
  // The index is looked up before removal, because afterwards the child no longer exists.
  int i = GetItemIndex(child);
  if (i < 0) return false;
  Box::Remove(child);
  // Removing the selected child selects its successor, or the new last child: removing index 2 of
  // three selects 1, and removing the only child gives -1. Removing an earlier child shifts the
  // index down to keep the same child.
  if (i == curSel_) curSel_ = GetCount() > 0 ? std::min<int>(i, static_cast<int>(GetCount()) - 1) : -1;
  else if (i < curSel_) --curSel_;
  ShowSelected();
  return true;
}

void TabBox::RemoveAll() {
  NBASE_CHECK_THREAD(0);
  Box::RemoveAll();
  // Only the current selection is reset; initialSel_ stays and still governs children added later.
  curSel_ = -1;
}

void TabBox::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  if (name == L"selectedid") {
    // The value is remembered because markup may set it before the children exist; AddAt then
    // applies it. If the child is already there, it is selected at once.
    initialSel_ = ParseInt(value);
    if (initialSel_ >= 0 && initialSel_ < static_cast<int>(GetCount())) SelectItem(initialSel_);
  } else if (name == L"fadeswitch") {
    Control::ApplyMarkupAttribute(name, value);  // kept
  } else {
    Box::ApplyMarkupAttribute(name, value);
  }
}

// Overwrites the visibility of each child, so a tab page hidden or shown by hand changes back at
// the next call. With curSel_ at -1 all are hidden.
void TabBox::ShowSelected() {
  for (size_t i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(static_cast<int>(i) == curSel_);
}

bool TabBox::SelectItem(int index) {
  NBASE_CHECK_THREAD(0);
  if (index < 0 || index >= static_cast<int>(GetCount())) return false;
  int old = curSel_;
  curSel_ = index;
  ShowSelected();
  // The event comes last, when index and visibility already agree, and no member is touched after
  // it. Selecting the current index again succeeds without an event.
  if (old != index) FireEvent(EventType::kTabSelect, index, old);
  return true;
}

bool TabBox::SelectItem(Control* child) {
  NBASE_CHECK_THREAD(0);
  // A control that is not a child yields -1, which the index overload rejects.
  return SelectItem(GetItemIndex(child));
}

// Looks at direct children only, unlike FindControl, and takes the first with that name.
bool TabBox::SelectItem(std::wstring_view name) {
  NBASE_CHECK_THREAD(0);
  for (size_t i = 0; i < GetCount(); ++i) {
    if (GetItemAt(i)->GetName() == name) return SelectItem(static_cast<int>(i));
  }
  return false;
}

}  // namespace ui
