// Containers: ui::Box (children overlap, each placed in the whole inner
// area), ui::HBox (left to right), ui::VBox (top to bottom) and ui::TabBox
// (one child shown at a time). A container lays its children out through
// its layout, which holds the `padding` and `childmargin` attributes.
//
//   auto row = std::make_unique<ui::HBox>();
//   row->ApplyMarkupAttribute(L"childmargin", L"-4");
//   row->Add(std::make_unique<ui::Control>());
//   row->SetPos(ui::Rect{0, 0, 300, 40});   // lays the children out
//
// Layout rules (HBox; VBox the same across): children are placed one after
// the other with childmargin pixels between neighbours (negative values
// overlap them); along the row a fixed child takes its width, an "auto"
// child its content's width, and "stretch" children share the rest equally
// (a share is held inside the child's minwidth and maxwidth, the others
// sharing what that leaves); across it a "stretch" child fills the inner
// area and a smaller one is placed by its valign. Margins stay free around
// each child; hidden children take no space.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

class Layout {
 public:
  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  virtual ~Layout() = default;

  // Places `items` inside rc (the container's area less its padding);
  // returns the size the content needs.
  virtual Size ArrangeChildren(const std::vector<Control*>& items, const Rect& rc);
  // The content's size for an "auto" container, without placing anything.
  virtual Size EstimateContent(const std::vector<Control*>& items, Size available);

  const Insets& padding() const { return padding_; }
  void set_padding(const Insets& p) { padding_ = p; }
  int child_margin() const { return childMargin_; }
  void set_child_margin(int m) { childMargin_ = m; }

  // Handles "padding" and "childmargin"; false for other names.
  bool ApplyAttribute(std::wstring_view name, std::wstring_view value);

 private:
  Insets padding_;
  int childMargin_ = 0;
};

class HLayout : public Layout {
 public:
  Size ArrangeChildren(const std::vector<Control*>& items, const Rect& rc) override;
  Size EstimateContent(const std::vector<Control*>& items, Size available) override;
};

class VLayout : public Layout {
 public:
  Size ArrangeChildren(const std::vector<Control*>& items, const Rect& rc) override;
  Size EstimateContent(const std::vector<Control*>& items, Size available) override;
};

class Box : public Control {
 public:
  explicit Box(std::unique_ptr<Layout> layout = std::make_unique<Layout>());
  ~Box() override;

  std::wstring_view GetType() const override { return L"Box"; }
  Box* AsBox() override { return this; }
  Layout* GetLayout() const { return layout_.get(); }

  // Children. Add takes the child and returns it; false/null results mean
  // the container refused it (and destroyed it).
  virtual Control* Add(std::unique_ptr<Control> child);
  virtual Control* AddAt(std::unique_ptr<Control> child, size_t index);
  // Destroys the child. REQUIRES: not called from a handler of that child
  // or of one of its descendants.
  virtual bool Remove(Control* child);
  virtual void RemoveAll();
  size_t GetCount() const { return items_.size(); }
  Control* GetItemAt(size_t index) const;
  // -1 when not a child.
  int GetItemIndex(const Control* child) const;
  // Moves a child to `index` (held to the last place), keeping it alive and
  // in its window; false when it is no child. A tab box keeps its selected
  // index, not its selected child.
  bool SetItemIndex(Control* child, size_t index);

  // Handlers for events of descendants (bubbled), by type (kAll: all).
  void AttachBubbledEvent(EventType type, EventCallback callback);
  void DetachBubbledEvent(EventType type);

  // Whether the children take the mouse (`mousechild`).
  bool IsMouseChildEnabled() const { return mouseChild_; }
  void SetMouseChildEnabled(bool enabled) { mouseChild_ = enabled; }

  void SetWindow(Window* window, Box* parent) override;
  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  Size EstimateSize(Size available) override;
  void SetPos(const Rect& rc) override;
  Control* FindControlAt(Point pt) override;
  Control* FindControl(std::wstring_view name) override;
  void ClearImageCache() override;

 protected:
  std::vector<Control*> VisibleItems() const;
  // The area children are painted and hit in (the box less nothing here;
  // scrollable boxes cut their scroll bars off).
  virtual Rect ChildClip() const { return rect_; }
  void PaintChildrenHook(RenderContext& ctx, const Rect& dirty) override;

 private:
  friend class Control;
  bool RunBubbled(EventArgs& args);

  std::unique_ptr<Layout> layout_;
  std::vector<std::unique_ptr<Control>> items_;
  std::vector<std::pair<EventType, EventCallback>> bubbled_;
  bool mouseChild_ = true;
};

class HBox : public Box {
 public:
  HBox() : Box(std::make_unique<HLayout>()) {}
  std::wstring_view GetType() const override { return L"HBox"; }
};

class VBox : public Box {
 public:
  VBox() : Box(std::make_unique<VLayout>()) {}
  std::wstring_view GetType() const override { return L"VBox"; }
};

// Shows the selected child only; every child is laid out in the whole
// inner area. The first child added is selected unless `selectedid` says
// otherwise. kTabSelect is raised with wparam the new and lparam the old
// index.
class TabBox : public Box {
 public:
  std::wstring_view GetType() const override { return L"TabBox"; }

  Control* Add(std::unique_ptr<Control> child) override;
  Control* AddAt(std::unique_ptr<Control> child, size_t index) override;
  bool Remove(Control* child) override;
  void RemoveAll() override;
  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;

  int GetCurSel() const { return curSel_; }
  bool SelectItem(int index);
  bool SelectItem(Control* child);
  bool SelectItem(std::wstring_view name);

 private:
  void ShowSelected();
  int curSel_ = -1;
  int initialSel_ = -1;
};

}  // namespace ui
