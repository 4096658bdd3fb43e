/*
 * Drives buttons, check boxes, options and list items with synthetic mouse and key input in
 * windows built from markup, then checks their states, their selection and the notices they raise.
 * Tests that call Record hook the root box, so what they compare is the order in which notices
 * arrive by bubbling. The click points follow from the sizes in the markup and the window size
 * passed to MakeWindow, so a change to a layout needs new points. Timed behaviour advances only
 * when a test runs loop_.
 */
#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/thread_registry.h"
#include "platform/ui/list_box.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::CenterOf;
using ui_test::MakeWindow;

class ButtonTest : public ui_test::UiTest {
 protected:
  // Records the notices that reach the root, as "name:event".
  void Record(Window& w) {
    // Bubbled handlers are attached to a box, so the root has to be one. A failed ASSERT_TRUE
    // returns from Record alone, and the calling test goes on.
    auto* root = w.GetRoot()->AsBox();
    ASSERT_TRUE(root);
    for (auto [type, label] : {std::pair{EventType::kClick, "click"}, std::pair{EventType::kSelect, "select"},
                               std::pair{EventType::kUnselect, "unselect"}}) {
      // Each handler owns a copy of its label, because it runs long after the loop variable is
      // gone. It returns true so that recording doesn't stop a notice.
      root->AttachBubbledEvent(type, [this, label = std::string(label)](const EventArgs& e) {
        seen_.push_back(os_name(e.sender) + ":" + label);
        return true;
      });
    }
  }
  // Narrows each wide character to a char, which keeps the text intact only for ASCII names like
  // those used here.
  static std::string os_name(Control* c) { return std::string(c->GetName().begin(), c->GetName().end()); }

  std::vector<std::string> seen_;
};

TEST_F(ButtonTest, ClickIsRaisedOnReleaseOverTheButtonAndBubblesToTheRoot) {
  // The two 80-wide buttons stand side by side, so x=40 falls in "ok", x=120 in "off" and x=250 in
  // the control after them.
  auto w = MakeWindow(R"(<HBox><Button name="ok" width="80"/><Button name="off" width="80" enabled="false"/>
      <Control name="rest"/></HBox>)",
                      {300, 40});
  Record(*w);
  int direct = 0;
  w->FindControl(L"ok")->AttachClick([&](const EventArgs& e) {
    EXPECT_EQ(e.sender->GetName(), L"ok");
    ++direct;
    return true;
  });

  SendClick(*w, {40, 20});
  EXPECT_EQ(direct, 1);
  // The pointer is still over the button after the release, so it goes back to hot and not to
  // normal.
  EXPECT_EQ(w->FindControl(L"ok")->GetState(), ControlState::kHot);

  // Pressed on the button, released elsewhere: no click.
  SendButtonDown(*w, {40, 20});
  EXPECT_EQ(w->FindControl(L"ok")->GetState(), ControlState::kPushed);
  SendMouseMove(*w, {250, 20});
  // Leaving with the button held down drops the pushed look at once, before the release arrives.
  EXPECT_EQ(w->FindControl(L"ok")->GetState(), ControlState::kNormal);
  SendButtonUp(*w, {250, 20});
  // A disabled button and a plain control raise nothing.
  SendClick(*w, {120, 20});
  SendClick(*w, {250, 20});
  EXPECT_EQ(direct, 1);
  // Only the first click is listed: the press dragged away, the one on "off" and the one on "rest"
  // added nothing.
  EXPECT_EQ(seen_, (std::vector<std::string>{"ok:click"}));
  EXPECT_EQ(w->FindControl(L"off")->GetState(), ControlState::kDisabled);
}

TEST_F(ButtonTest, AHandlerReturningFalseStopsTheBubbling) {
  auto w = MakeWindow(R"(<VBox><Button name="ok"/></VBox>)", {100, 40});
  Record(*w);
  // The control's own handlers run before the bubbled ones, so this false ends the dispatch before
  // the root's recorder is reached.
  w->FindControl(L"ok")->AttachClick([](const EventArgs&) { return false; });
  SendClick(*w, {50, 20});
  EXPECT_TRUE(seen_.empty());
}

TEST_F(ButtonTest, AClickHandlerMayDestroyItsButton) {
  auto w = MakeWindow(R"(<VBox><Button name="ok"/></VBox>)", {100, 40});
  Box* root = w->GetRoot()->AsBox();
  w->FindControl(L"ok")->AttachClick([root](const EventArgs& e) {
    // Removing later, as the box's contract asks, from a posted task.
    nbase::ThreadRegistry::PostTask(0, [root, c = e.sender] { root->Remove(c); });
    return true;
  });
  SendClick(*w, {50, 20});
  loop_->RunUntilIdle();
  EXPECT_EQ(w->FindControl(L"ok"), nullptr);
  SendClick(*w, {50, 20});  // nothing left to hit
}

TEST_F(ButtonTest, CheckBoxTogglesAndOptionsOfAGroupDeselectEachOther) {
  // Five rows of 20 fill the height: "check" is at 0-20, "a" at 20-40, "b" at 40-60, "c" at 60-80
  // and "lone" at 80-100. So y=10, 50 and 90 hit "check", "b" and "lone".
  auto w = MakeWindow(R"(<VBox>
      <CheckBox name="check" height="20"/>
      <Option name="a" group="speed" height="20" selected="true"/>
      <Option name="b" group="speed" height="20"/>
      <Option name="c" group="other" height="20" selected="true"/>
      <Option name="lone" height="20"/>
    </VBox>)",
                      {100, 100});
  Record(*w);
  auto selected = [&](const wchar_t* name) { return dynamic_cast<Selectable*>(w->FindControl(name))->IsSelected(); };

  SendClick(*w, {50, 10});
  EXPECT_TRUE(selected(L"check"));
  SendClick(*w, {50, 10});
  EXPECT_FALSE(selected(L"check"));

  SendClick(*w, {50, 50});  // "b"
  EXPECT_FALSE(selected(L"a"));
  EXPECT_TRUE(selected(L"b"));
  EXPECT_TRUE(selected(L"c"));  // another group
  SendClick(*w, {50, 50});      // an option in a group stays selected
  EXPECT_TRUE(selected(L"b"));
  SendClick(*w, {50, 90});  // an option without a group toggles
  EXPECT_TRUE(selected(L"lone"));

  // The selection notice comes before the click, and the option losing the selection reports
  // before the one gaining it. The second click on "b" changes no selection, so it adds only
  // "b:click".
  EXPECT_EQ(seen_, (std::vector<std::string>{"check:select", "check:click", "check:unselect", "check:click",
                                             "a:unselect", "b:select", "b:click", "b:click", "lone:select",
                                             "lone:click"}));
  // The markup's "selected" raised nothing; a group member that dies leaves the group.
  Box* root = w->GetRoot()->AsBox();
  root->Remove(w->FindControl(L"a"));
  EXPECT_EQ(w->GetOptionGroup(L"speed")->size(), 1u);
}

TEST_F(ButtonTest, ListItemsOutsideAListAreOptionsOfTheirGroup) {
  // The root is a plain HBox and not a list, so the group attribute decides the selection. With
  // 50-wide items, x=75 hits "tab1".
  auto w = MakeWindow(R"(<HBox>
      <ListContainerElement name="tab0" group="tabs" width="50" selected="true"><Label text="News"/></ListContainerElement>
      <ListContainerElement name="tab1" group="tabs" width="50"><Label text="Events"/></ListContainerElement>
    </HBox>)",
                      {100, 30});
  Record(*w);
  SendClick(*w, {75, 15});
  auto* tab0 = dynamic_cast<Selectable*>(w->FindControl(L"tab0"));
  auto* tab1 = dynamic_cast<Selectable*>(w->FindControl(L"tab1"));
  EXPECT_FALSE(tab0->IsSelected());
  EXPECT_TRUE(tab1->IsSelected());
  EXPECT_EQ(seen_, (std::vector<std::string>{"tab0:unselect", "tab1:select", "tab1:click"}));
}

TEST_F(ButtonTest, ListItemsAreSelectedByClickOneAtATime) {
  auto w = MakeWindow(R"(<VListBox name="list">
      <ListContainerElement name="i0" height="30"><Label name="l0" text="zero"/></ListContainerElement>
      <ListContainerElement name="i1" height="30"/>
      <ListContainerElement name="i2" height="30"/>
    </VListBox>)",
                      {100, 90});
  auto* list = dynamic_cast<ListBox*>(w->GetRoot());
  ASSERT_TRUE(list);
  // Each pair holds the new index and the old one, with -1 for no earlier selection.
  std::vector<std::pair<int64_t, int64_t>> picks;
  list->AttachSelect([&](const EventArgs& e) {
    // Counts the notices the list itself sends and leaves out those with another sender.
    if (e.sender == list) picks.emplace_back(e.wparam, e.lparam);
    return true;
  });
  int itemClicks = 0;
  w->FindControl(L"i0")->AttachClick([&](const EventArgs&) {
    ++itemClicks;
    return true;
  });

  // Rows are 30 high, so y=75 lies in "i2" and y=15 in "i0".
  SendClick(*w, {50, 75});
  EXPECT_EQ(list->GetCurSel(), 2);
  SendClick(*w, {10, 15});  // on the item's label: the item takes it
  EXPECT_EQ(list->GetCurSel(), 0);
  EXPECT_EQ(itemClicks, 1);
  EXPECT_TRUE(dynamic_cast<Selectable*>(w->FindControl(L"i0"))->IsSelected());
  EXPECT_FALSE(dynamic_cast<Selectable*>(w->FindControl(L"i2"))->IsSelected());
  SendKey(*w, kKeyDown);  // the clicked item has the focus; keys go to the list
  EXPECT_EQ(list->GetCurSel(), 1);
  // Traced: the first click goes from nothing to 2, the label click from 2 to 0, and the Down key
  // from 0 to 1.
  EXPECT_EQ(picks, (std::vector<std::pair<int64_t, int64_t>>{{2, -1}, {0, 2}, {1, 0}}));
  // With its keyboard switched off the list leaves the keys alone.
  list->SetKeyboardEnabled(false);
  SendKey(*w, kKeyDown);
  SendKey(*w, kKeyUp);
  EXPECT_EQ(list->GetCurSel(), 1);
}

TEST_F(ButtonTest, HotFadeFollowsTheOrderOfTheAttributes) {
  // Attributes apply in the order written. A hotcolor turns the fade on and the fadehot="false"
  // after it turns it off again; the other way round the fade would stay on. A hotimage turns it
  // on too, and "plain" has neither.
  auto w = MakeWindow(R"(<VBox>
      <ListContainerElement name="instant" height="30" hotcolor="#FF00FF00" fadehot="false"/>
      <Control name="fading" height="30" hotimage="x.png"/>
      <Control name="plain" height="30"/>
    </VBox>)",
                      {100, 90});
  Control* instant = w->FindControl(L"instant");
  Control* fading = w->FindControl(L"fading");
  EXPECT_FALSE(instant->IsHotFadeEnabled());
  EXPECT_TRUE(fading->IsHotFadeEnabled());
  EXPECT_FALSE(w->FindControl(L"plain")->IsHotFadeEnabled());

  SendMouseMove(*w, CenterOf(instant));
  EXPECT_EQ(instant->GetHotAlpha(), 255);  // at once
  SendMouseMove(*w, CenterOf(fading));
  EXPECT_EQ(instant->GetHotAlpha(), 0);
  EXPECT_EQ(fading->GetState(), ControlState::kHot);
  EXPECT_LT(fading->GetHotAlpha(), 255);  // the fade has only begun
  // A full fade takes eight steps of 25 ms, 200 ms in all, so 600 ms leaves ample room for it to
  // end.
  loop_->RunFor(600);
  EXPECT_EQ(fading->GetHotAlpha(), 255);
  SendMouseMove(*w, CenterOf(w->FindControl(L"plain")));
  loop_->RunFor(600);
  EXPECT_EQ(fading->GetHotAlpha(), 0);
}

TEST_F(ButtonTest, MouseFalseLetsThePressFallToTheControlBeneath) {
  // "over" comes later in the markup and covers the button, yet mouse="false" makes its hit test
  // return null, so the search goes on to "under". Its background is no obstacle to the press.
  auto w = MakeWindow(R"(<Box><Button name="under"/><Control name="over" mouse="false" bkcolor="#80000000"/></Box>)",
                      {100, 40});
  int clicks = 0;
  w->FindControl(L"under")->AttachClick([&](const EventArgs&) {
    ++clicks;
    return true;
  });
  SendClick(*w, {50, 20});
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace ui
