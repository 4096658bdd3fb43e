/*
 * Checks the layout, scrolling and page switching of box controls by building small trees from
 * markup and comparing exact pixel rectangles. The plain layout tests go through the fixture,
 * which gives the tree an area with SetPos and hands back the root, so the child rectangles can be
 * read straight away. Tests for dragging, the wheel, fading and gliding put the list in a test
 * window instead: they send input, run the loop for a set time, then read positions or rendered
 * pixels. Scroll bar styles are loaded from a Global markup before the lists that use them are
 * built.
 */
#include "platform/ui/box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dpi.h"
#include "platform/ui/list_box.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/scroll_bar.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

// Holds the two steps the layout tests share: markup to a laid-out tree, and tree to a list of
// rectangles that one EXPECT_EQ can compare. The caller owns the returned root, so child pointers
// taken from it are good only while that root lives.
class BoxTest : public ui_test::UiTest {
 protected:
  // Builds `markup` (one container element) and lays it out in `area`.
  std::unique_ptr<Control> Layout(const std::string& markup, const Rect& area) {
    std::shared_ptr<const MarkupDocument> doc = MarkupDocument::Parse("<Window>" + markup + "</Window>");
    EXPECT_TRUE(doc) << markup;
    // EXPECT_TRUE records the failure but goes on, and ASSERT_TRUE cannot be used in a function
    // that returns a value, so this return keeps the dereference below from a null document.
    if (!doc) return nullptr;
    std::unique_ptr<Control> root = BuildRootFromMarkup(*doc, {}, nullptr);
    EXPECT_TRUE(root && root->AsBox()) << markup;
    // SetPos is what triggers the layout; without it the children would have no rectangles to
    // compare.
    if (root) root->SetPos(area);
    return root;
  }

  // Collects the rectangles in child order. A null root, or one that is not a box, gives an empty
  // list, so a failed build shows up as a mismatch instead of a crash.
  static std::vector<Rect> ChildRects(Control* root) {
    std::vector<Rect> out;
    Box* box = root ? root->AsBox() : nullptr;
    for (size_t i = 0; box && i < box->GetCount(); ++i) {
      // Hidden children are left out, so an index in the result can differ from the child's index
      // in the box.
      if (box->GetItemAt(i)->IsVisible()) out.push_back(box->GetItemAt(i)->GetPos());
    }
    return out;
  }
};

// Each row lays out one container and compares all visible children. For the margin row: 10 + 50
// ends the first child at 60, the second takes 60 to 80, and its right margin of 5 starts the
// stretch child at 85. For the auto box: the width is 1 + 10 + 20 + 3 = 34 and the height is 2 + 7
// + 4 = 13, from the tallest child.
TEST_F(BoxTest, RowAndColumnLayoutTable) {
  struct Case {
    const char* what;
    const char* markup;
    Rect area;
    // Rectangles are left, top, right, bottom, in the coordinates of `area`. In the overflow row
    // each huge size or gap counts as one kMaxPixelValue, so the edges climb to five times that
    // value, and the stretch child ends up with no width.
    std::vector<Rect> expected;  // the visible children, in order
  } cases[] = {
      {"a spacer pushes the last child to the right edge",
       R"(<HBox><Control width="50"/><Control/><Control width="70"/></HBox>)",
       {0, 0, 300, 40},
       {{0, 0, 50, 40}, {50, 0, 230, 40}, {230, 0, 300, 40}}},
      {"stretch children share the rest equally, the last takes the odd pixel",
       R"(<HBox><Control/><Control width="1"/><Control/></HBox>)",
       {0, 0, 302, 10},
       {{0, 0, 150, 10}, {150, 0, 151, 10}, {151, 0, 302, 10}}},
      {"margins stay free around each child",
       R"(<HBox><Control width="50" margin="10,5,0,0"/><Control width="20" margin="0,0,5,3"/><Control/></HBox>)",
       {0, 0, 300, 40},
       {{10, 5, 60, 40}, {60, 0, 80, 37}, {85, 0, 300, 40}}},
      {"margin with one number is the left inset only",
       R"(<HBox><Control margin="36"/></HBox>)",
       {0, 0, 100, 20},
       {{36, 0, 100, 20}}},
      {"padding shrinks the inner area",
       R"(<HBox padding="10,4,20,6"><Control/></HBox>)",
       {0, 0, 300, 40},
       {{10, 4, 280, 34}}},
      {"padding with two numbers is left and top",
       R"(<VBox padding="0,2"><Control/></VBox>)",
       {0, 0, 50, 50},
       {{0, 2, 50, 50}}},
      {"a negative childmargin overlaps neighbours",
       R"(<HBox childmargin="-4"><Control width="50"/><Control width="50"/><Control width="50"/></HBox>)",
       {0, 0, 300, 20},
       {{0, 0, 50, 20}, {46, 0, 96, 20}, {92, 0, 142, 20}}},
      {"a positive childmargin is the gap",
       R"(<VBox childmargin="6"><Control height="10"/><Control/></VBox>)",
       {0, 0, 40, 100},
       {{0, 0, 40, 10}, {0, 16, 40, 100}}},
      {"valign places a short child in a row",
       R"(<HBox><Control width="10" height="20" valign="top"/><Control width="10" height="20" valign="center"/>
          <Control width="10" height="20" valign="bottom"/></HBox>)",
       {0, 0, 30, 40},
       {{0, 0, 10, 20}, {10, 10, 20, 30}, {20, 20, 30, 40}}},
      {"halign places a narrow child in a column",
       R"(<VBox><Control width="50" height="10" halign="left"/><Control width="50" height="10" halign="center"/>
          <Control width="50" height="10" halign="right"/></VBox>)",
       {0, 0, 300, 30},
       {{0, 0, 50, 10}, {125, 10, 175, 20}, {250, 20, 300, 30}}},
      {"hidden children take no space",
       R"(<HBox><Control width="50" visible="false"/><Control width="40"/><Control/></HBox>)",
       {0, 0, 300, 20},
       {{0, 0, 40, 20}, {40, 0, 300, 20}}},
      {"maxwidth holds a stretch child and the others share what is left",
       R"(<HBox><Control maxwidth="100"/><Control/><Control/></HBox>)",
       {0, 0, 300, 20},
       {{0, 0, 100, 20}, {100, 0, 200, 20}, {200, 0, 300, 20}}},
      {"maxwidth limits an auto label",
       R"(<HBox><Label width="auto" maxwidth="30" text="a rather long text for thirty pixels"/><Control/></HBox>)",
       {0, 0, 300, 20},
       {{0, 0, 30, 20}, {30, 0, 300, 20}}},
      {"an auto box is as large as its content and padding",
       R"(<VBox><HBox width="auto" height="auto" padding="1,2,3,4"><Control width="10" height="5"/>
          <Control width="20" height="7"/></HBox><Control/></VBox>)",
       {0, 0, 100, 100},
       {{0, 0, 34, 13}, {0, 13, 100, 100}}},
      {"sizes from the skin are held to the pixel range, so sums cannot overflow",
       R"(<HBox childmargin="99999999999"><Control width="99999999999" margin="99999999999"/>
          <Control width="2147483647"/><Control/></HBox>)",
       {0, 0, 100, 20},
       {{kMaxPixelValue, 0, 2 * kMaxPixelValue, 20}, {3 * kMaxPixelValue, 0, 4 * kMaxPixelValue, 20},
        {5 * kMaxPixelValue, 0, 5 * kMaxPixelValue, 20}}},
      {"a negative size is ignored and the default stretch stays",
       R"(<HBox><Control width="-5"/></HBox>)",
       {0, 0, 80, 20},
       {{0, 0, 80, 20}}},
      {"Box children overlap, each in the whole inner area",
       R"(<Box padding="5,5,5,5"><Control/><Control width="10" height="10" halign="right" valign="bottom"/>
          <Control width="10" height="10" halign="center" valign="center"/></Box>)",
       {0, 0, 100, 60},
       {{5, 5, 95, 55}, {85, 45, 95, 55}, {45, 25, 55, 35}}},
  };
  // EXPECT_EQ with the case text lets the loop go on after a failure and name the row that failed.
  for (const Case& c : cases) {
    std::unique_ptr<Control> root = Layout(c.markup, c.area);
    EXPECT_EQ(ChildRects(root.get()), c.expected) << c.what;
  }
}

TEST_F(BoxTest, AutoLabelTakesItsTextWidthAndNeighboursFollow) {
  std::unique_ptr<Control> root =
      Layout(R"(<HBox><Label width="auto" text="Speed" textpadding="4,0,6,0"/><Control width="10"/></HBox>)",
             {0, 0, 300, 20});
  std::vector<Rect> rects = ChildRects(root.get());
  // ASSERT, because the lines below index both rectangles.
  ASSERT_EQ(rects.size(), 2u);
  // The padding alone is 4 + 6 = 10, so anything wider shows that the text itself was measured.
  EXPECT_GT(rects[0].width(), 10);  // text plus padding
  // A stretched label would take 300 - 10 = 290, so this bound tells an auto width from a stretch.
  EXPECT_LT(rects[0].width(), 200);
  EXPECT_EQ(rects[1].left, rects[0].right);
}

// A child moved to another place keeps living (the pointer stays good) and
// the row is laid out in the new order.
TEST_F(BoxTest, SetItemIndexMovesAChildAndTheRowFollows) {
  // The three widths differ, so each rectangle shows which child stands there.
  std::unique_ptr<Control> root = Layout(
      R"(<HBox><Control name="a" width="10"/><Control name="b" width="20"/><Control name="c" width="30"/></HBox>)",
      {0, 0, 300, 20});
  Box* box = root->AsBox();
  Control* a = box->FindControl(L"a");
  Control* c = box->FindControl(L"c");
  EXPECT_TRUE(box->SetItemIndex(a, 99));  // held to the last place
  // The first move gives b, c, a, and this one gives c, b, a.
  EXPECT_TRUE(box->SetItemIndex(c, 0));
  // The box is not its own child, so the call must refuse and leave the order alone.
  EXPECT_FALSE(box->SetItemIndex(root.get(), 0));
  ASSERT_EQ(box->GetCount(), 3u);
  EXPECT_EQ(box->GetItemAt(0), c);
  EXPECT_EQ(box->GetItemAt(1)->GetName(), L"b");
  EXPECT_EQ(box->GetItemAt(2), a);
  EXPECT_EQ(a->GetParent(), box);
  // The area is the same as before, yet the new order must show: widths 30, 20 and 10 put the
  // edges at 30, 50 and 60.
  root->SetPos({0, 0, 300, 20});
  EXPECT_EQ(ChildRects(root.get()), (std::vector<Rect>{{0, 0, 30, 20}, {30, 0, 50, 20}, {50, 0, 60, 20}}));
}

// Every length is rounded on its own before the sums are made. At 125 percent the left padding
// 12.5 becomes 13 and the width 62.5 becomes 63, so the right edge is 76; scaling the edge 60
// directly would give 75. The next child starts at 76 - 5 = 71 and, with 37.5 rounded to 38, ends
// at 109.
TEST_F(BoxTest, DesignPixelsScaleWithTheDpi) {
  struct Case {
    int percent;
    std::vector<Rect> expected;
  } cases[] = {
      {100, {{10, 4, 60, 24}, {56, 4, 86, 24}}},
      // 50 * 1.25 = 62.5 rounds away from zero; -4 -> -5.
      {125, {{13, 5, 76, 30}, {71, 5, 109, 30}}},
      {150, {{15, 6, 90, 36}, {84, 6, 129, 36}}},
  };
  for (const Case& c : cases) {
    // The scale is set before the tree is built, so each pass gets a fresh tree at its own scale.
    // The area passed to Layout is in real pixels and stays the same.
    SetDpiScale(c.percent);
    std::unique_ptr<Control> root = Layout(
        R"(<HBox padding="10,4" childmargin="-4"><Control width="50" height="20"/><Control width="30" height="20"/></HBox>)",
        {0, 0, 400, 100});
    EXPECT_EQ(ChildRects(root.get()), c.expected) << c.percent;
  }
}

TEST_F(BoxTest, ListWithScrollBarShowsTheStyledBarOnlyWhenTheItemsOverflow) {
  // The width and the button flags of this class are what the bar made by vscrollbar="true" is
  // checked for below.
  BuildFromMarkup(*MarkupDocument::Parse(R"(<Global>
      <Class name="vscrollbar" width="14" fadealpha="true" showbutton1="false" showbutton2="false"/>
    </Global>)"),
                  {}, nullptr, nullptr, nullptr);
  for (int percent : {100, 150}) {
    SetDpiScale(percent);
    std::string items;
    for (int i = 0; i < 10; ++i) items += R"(<ListContainerElement height="30"/>)";
    std::unique_ptr<Control> root =
        Layout(R"(<VListBox vscrollbar="true">)" + items + "</VListBox>", {0, 0, 200, ScaleValue(100)});
    auto* list = dynamic_cast<ListBox*>(root.get());
    ASSERT_TRUE(list);
    ScrollBar* bar = list->GetVerticalScrollBar();
    ASSERT_TRUE(bar);
    // 14 at 100 percent, 21 at 150 percent.
    int barWidth = ScaleValue(14);
    EXPECT_TRUE(bar->IsVisible()) << percent;
    EXPECT_EQ(bar->GetPos(), (Rect{200 - barWidth, 0, 200, ScaleValue(100)})) << percent;
    EXPECT_TRUE(bar->IsFadeAlpha());
    EXPECT_FALSE(bar->IsShowButton1());
    EXPECT_FALSE(bar->IsShowButton2());
    // The items give up the bar's width, so they end where the bar begins and nothing lies under
    // it.
    EXPECT_EQ(list->GetItemAt(0)->GetPos().right, 200 - barWidth);
    // The range is the content less the view: 300 - 100 = 200, or 450 - 150 = 300 at 150 percent.
    EXPECT_EQ(list->GetScrollRange().cy, ScaleValue(300) - ScaleValue(100));

    // Scrolling shifts the items; the wheel moves by the scroll unit.
    list->SetScrollPos(Size{0, ScaleValue(60)});
    // 60 is the height of two rows, so the third row now starts at the top of the view.
    EXPECT_EQ(list->GetItemAt(2)->GetPos().top, 0);
    list->EndDown();
    // At the end of the range the last row sits flush with the bottom edge, with no empty space
    // after it.
    EXPECT_EQ(list->GetItemAt(9)->GetPos().bottom, ScaleValue(100));

    // Few items: no bar, the items take the whole width.
    std::unique_ptr<Control> shortList =
        Layout(R"(<VListBox vscrollbar="true"><ListContainerElement height="30"/></VListBox>)", {0, 0, 200, 300});
    auto* s = dynamic_cast<ListBox*>(shortList.get());
    // The bar exists even when it is not needed; only its visibility changes.
    ASSERT_TRUE(s && s->GetVerticalScrollBar());
    EXPECT_FALSE(s->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(s->GetItemAt(0)->GetPos().right, 200);
  }
}

// Input is routed by a window, so the list is the root of a 100 by 100 test window here.
TEST_F(BoxTest, DraggingTheThumbAndTheWheelScrollTheList) {
  BuildFromMarkup(*MarkupDocument::Parse(R"(<Global>
      <Class name="vscrollbar" width="14" showbutton1="false" showbutton2="false"/>
    </Global>)"),
                  {}, nullptr, nullptr, nullptr);
  std::string items;
  for (int i = 0; i < 10; ++i) items += R"(<ListContainerElement height="30"/>)";
  auto w = ui_test::MakeWindow(R"(<VListBox vscrollbar="true">)" + items + "</VListBox>", {100, 100});
  auto* list = dynamic_cast<ListBox*>(w->GetRoot());
  ASSERT_TRUE(list);
  // The thumb rectangle depends on the layout, so this has to come before GetThumbRect.
  w->ArrangeIfNeeded();
  ScrollBar* bar = list->GetVerticalScrollBar();
  Rect thumb = bar->GetThumbRect();
  // With both buttons off the track is the full 100 pixels, and 100 * 100 / 300 gives a thumb of
  // 33.
  EXPECT_EQ(thumb.height(), 100 * 100 / 300);  // the visible share
  // A point inside the thumb, 5 pixels below its top, so the press starts a drag.
  Point grab{(thumb.left + thumb.right) / 2, thumb.top + 5};
  SendMouseMove(*w, grab);
  SendButtonDown(*w, grab);
  // This point is far outside the window, so the drag has to go on after the pointer has left the
  // bar.
  SendMouseMove(*w, Point{grab.x, grab.y + 1000});  // far past the end: held at the range
  SendButtonUp(*w, Point{grab.x, grab.y + 1000});
  // 300 of content less 100 of view.
  EXPECT_EQ(list->GetScrollPos().cy, 200);
  SendWheel(*w, Point{40, 50}, 120);  // over an item: the list scrolls up one unit
  // One wheel step upwards takes 30 from 200.
  EXPECT_EQ(list->GetScrollPos().cy, 170);
}

TEST_F(BoxTest, AScrollBarWithFadeAlphaFadesInAndOut) {
  BuildFromMarkup(*MarkupDocument::Parse(R"(<Global>
      <Class name="vscrollbar" width="14" fadealpha="true" showbutton1="false" showbutton2="false"
             bkcolor="#FF0000FF"/>
    </Global>)"),
                  {}, nullptr, nullptr, nullptr);
  // A single row of 30 fits in 100, so the test starts without a bar.
  auto w = ui_test::MakeWindow(R"(<VListBox vscrollbar="true"><ListContainerElement height="30"/></VListBox>)",
                               {100, 100});
  auto* list = dynamic_cast<ListBox*>(w->GetRoot());
  ASSERT_TRUE(list);
  ScrollBar* bar = list->GetVerticalScrollBar();
  w->ArrangeIfNeeded();
  EXPECT_FALSE(bar->IsVisible());
  // Six rows make 180, more than the view of 100.
  for (int i = 0; i < 5; ++i) list->Add(std::make_unique<ListContainerElement>())->SetFixedHeight(30);
  SurfacePtr img = RenderWindow(*w);  // lays out: the bar appears
  EXPECT_TRUE(bar->IsVisible());
  // x = 95 lies inside the bar, which covers 86 to 100. The bar already counts as visible for the
  // layout while its alpha is still zero.
  EXPECT_EQ(PixelAt(img.get(), 95, 50), 0u);  // not faded in yet
  // Long enough for the whole fade, so the exact opaque colour can be compared afterwards.
  loop_->RunFor(600);
  img = RenderWindow(*w);
  EXPECT_EQ(bar->GetShowAlpha(), 255);
  EXPECT_EQ(PixelAt(img.get(), 95, 50), 0xFF0000FFu);

  // Fewer items again: the bar is hidden for the layout at once and fades out.
  while (list->GetCount() > 1) list->Remove(list->GetItemAt(list->GetCount() - 1));
  // One row is left, so this pass lays the list out without a bar.
  img = RenderWindow(*w);
  EXPECT_FALSE(bar->IsVisible());
  // The row takes the full width at once and does not wait for the fade to end.
  EXPECT_EQ(list->GetItemAt(0)->GetPos().right, 100);
  EXPECT_EQ(PixelAt(img.get(), 95, 50), 0xFF0000FFu);  // still drawn
  // Only after this run is the bar gone from the picture as well.
  loop_->RunFor(600);
  img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 95, 50), 0u);
}

// Models a pager: three pages as wide as the view, moved by code alone, with both the bar and the
// wheel turned off.
TEST_F(BoxTest, ARowWithAHiddenBarScrollsByCodeOnlyAndGlidesToItsTarget) {
  BuildFromMarkup(*MarkupDocument::Parse(R"(<Global>
      <Class name="hscrollbar" height="14" showbutton1="false" showbutton2="false" bkcolor="#FF0000FF"/>
    </Global>)"),
                  {}, nullptr, nullptr, nullptr);
  std::string pages;
  for (int i = 0; i < 3; ++i) pages += R"(<ListContainerElement width="100"/>)";
  auto w = ui_test::MakeWindow(R"(<HListBox hscrollbar="true" hscrollunit="100">)" + pages + "</HListBox>", {100, 60});
  auto* row = dynamic_cast<ListBox*>(w->GetRoot());
  ASSERT_TRUE(row && row->GetHorizontalScrollBar());
  EXPECT_EQ(row->GetHorScrollUnit(), 100);
  row->SetScrollBarShown(true, false);
  row->SetMouseWheelScrollEnabled(false);
  w->ArrangeIfNeeded();
  // The bar neither shows nor takes room; the row still scrolls.
  EXPECT_FALSE(row->GetHorizontalScrollBar()->IsVisible());
  // The page keeps the full height of 60, so the hidden bar reserves no strip of 14.
  EXPECT_EQ(row->GetItemAt(0)->GetPos(), (Rect{0, 0, 100, 60}));
  // Three pages of 100 less a view of 100.
  EXPECT_EQ(row->GetScrollRange().cx, 200);
  SendWheel(*w, Point{50, 30}, -120);
  EXPECT_EQ(row->GetScrollPos().cx, 0);  // the wheel is off

  // At once.
  row->ScrollTo(Size{100, 0}, false);
  EXPECT_EQ(row->GetScrollPos().cx, 100);
  EXPECT_EQ(row->GetItemAt(1)->GetPos().left, 0);
  // Animated: the target at once, the position on the way, then there.
  row->ScrollTo(Size{500, 0}, true);  // clamped to the range
  EXPECT_TRUE(row->IsScrollAnimating());
  // 500 is cut to the end of the range before the glide starts, so the target can be compared
  // exactly.
  EXPECT_EQ(row->GetScrollTarget().cx, 200);
  // The position has not moved yet, because the steps need the loop to run.
  EXPECT_EQ(row->GetScrollPos().cx, 100);
  loop_->RunFor(kScrollAnimationIntervalMs * 3);
  EXPECT_GT(row->GetScrollPos().cx, 100);
  // More intervals than the step count, so the glide must have ended whatever the first run used
  // up.
  loop_->RunFor(kScrollAnimationIntervalMs * (kScrollAnimationSteps + 20));
  EXPECT_FALSE(row->IsScrollAnimating());
  EXPECT_EQ(row->GetScrollPos().cx, 200);
  EXPECT_EQ(row->GetItemAt(2)->GetPos().left, 0);
  // A direct position ends a glide where it stands.
  row->ScrollTo(Size{0, 0}, true);
  row->SetScrollPos(Size{100, 0});
  // Had the glide to 0 stayed active, these intervals would have pulled the position away from
  // 100.
  loop_->RunFor(kScrollAnimationIntervalMs * 5);
  EXPECT_FALSE(row->IsScrollAnimating());
  EXPECT_EQ(row->GetScrollPos().cx, 100);

  // Shown again, the bar takes its room at the bottom.
  row->SetScrollBarShown(true, true);
  w->ArrangeIfNeeded();
  EXPECT_TRUE(row->GetHorizontalScrollBar()->IsVisible());
  // The view loses the 14 pixels of the bar, so the page ends at 46.
  EXPECT_EQ(row->GetItemAt(1)->GetPos().bottom, 60 - 14);
}

TEST_F(BoxTest, TabBoxShowsOneChildAndReportsTheSwitch) {
  std::unique_ptr<Control> root =
      Layout(R"(<TabBox><Control name="a"/><Control name="b"/><Control name="c"/></TabBox>)", {0, 0, 50, 50});
  auto* tabs = dynamic_cast<TabBox*>(root.get());
  ASSERT_TRUE(tabs);
  // Without a "selectedid" the first page is selected.
  EXPECT_EQ(tabs->GetCurSel(), 0);
  std::vector<std::pair<int64_t, int64_t>> switches;
  tabs->AttachEvent(EventType::kTabSelect, [&](const EventArgs& e) {
    // The recorded pair is the new index, then the old one.
    switches.emplace_back(e.wparam, e.lparam);
    return true;
  });
  // Selects by name; the calls with a number below select by index.
  EXPECT_TRUE(tabs->SelectItem(std::wstring_view(L"c")));
  EXPECT_FALSE(tabs->FindControl(L"a")->IsVisible());
  EXPECT_FALSE(tabs->FindControl(L"b")->IsVisible());
  EXPECT_TRUE(tabs->FindControl(L"c")->IsVisible());
  EXPECT_TRUE(tabs->SelectItem(2));  // already selected: no event
  // The three pages have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_FALSE(tabs->SelectItem(3));
  EXPECT_FALSE(tabs->SelectItem(-1));
  // One entry for five calls' worth of checks: only the move from page 0 to page 2 was reported.
  EXPECT_EQ(switches, (std::vector<std::pair<int64_t, int64_t>>{{2, 0}}));
  // Every page is laid out in the whole inner area.
  tabs->SelectItem(1);
  tabs->SetPos(Rect{0, 0, 60, 60});
  EXPECT_EQ(tabs->FindControl(L"b")->GetPos(), (Rect{0, 0, 60, 60}));

  // "selectedid" before the children picks the page shown first.
  std::unique_ptr<Control> second =
      Layout(R"(<TabBox selectedid="1"><Control name="a"/><Control name="b"/></TabBox>)", {0, 0, 50, 50});
  EXPECT_EQ(dynamic_cast<TabBox*>(second.get())->GetCurSel(), 1);
  EXPECT_FALSE(second->FindControl(L"a")->IsVisible());
}

// The selection follows the page, not the number: taking out an earlier page lowers the index from
// 2 to 1 while c stays shown.
TEST_F(BoxTest, RemovingAChildKeepsTheTabSelectionOnTheSamePage) {
  std::unique_ptr<Control> root =
      Layout(R"(<TabBox><Control name="a"/><Control name="b"/><Control name="c"/></TabBox>)", {0, 0, 50, 50});
  auto* tabs = dynamic_cast<TabBox*>(root.get());
  tabs->SelectItem(2);
  tabs->Remove(tabs->FindControl(L"a"));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(tabs->FindControl(L"c")->IsVisible());
  // Now the selected page itself goes, and the one page left must be selected and made visible.
  tabs->Remove(tabs->FindControl(L"c"));
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(tabs->FindControl(L"b")->IsVisible());
}

}  // namespace
}  // namespace ui
