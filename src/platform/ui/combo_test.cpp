/*
 * Builds, for each test, a window with a three-item combo above a plain control, and follows the
 * drop-down list through opening, picking and closing. The fixture collects the combo's select
 * notices, so a test can tell a pick from a close without one and from a silent selection by code.
 */
#include "platform/ui/combo.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::MakeWindow;

// combo_ points into the tree that window_ owns, so it is valid only as long as the window is.
class ComboTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    window_ = MakeWindow(R"(<VBox>
        <Combo name="lang" height="30" width="120" dropbox="bkcolor='graye5' margin='1,1,1,1' padding='2,2,2,2'">
          <ListContainerElement name="en" height="20" text="English"/>
          <ListContainerElement name="vi" height="20" text="Tieng Viet"/>
          <ListContainerElement name="th" height="20" text="Thai"/>
        </Combo>
        <Control name="below"/>
      </VBox>)",
                         {200, 200});
    ASSERT_TRUE(window_);
    combo_ = dynamic_cast<Combo*>(window_->FindControl(L"lang"));
    ASSERT_TRUE(combo_);
    combo_->AttachSelect([this](const EventArgs& e) {
      // Each pick is stored as new index, old index, and only when the combo itself is the sender.
      if (e.sender == combo_) picks_.emplace_back(e.wparam, e.lparam);
      return true;
    });
  }

  std::unique_ptr<Window> window_;
  Combo* combo_ = nullptr;
  std::vector<std::pair<int64_t, int64_t>> picks_;
};

TEST_F(ComboTest, ItemsGoIntoTheDropListAndTheDropboxAttributesOntoIt) {
  ASSERT_EQ(combo_->GetItemCount(), 3u);
  EXPECT_EQ(combo_->GetListBox()->GetItemAt(0)->GetName(), L"en");  // in document order
  EXPECT_EQ(combo_->GetListBox()->GetItemAt(2)->GetName(), L"th");
  // GetCount counts the combo's own children, unlike GetItemCount, which asks the list.
  EXPECT_EQ(combo_->GetCount(), 0u);  // none in the combo's own tree
  EXPECT_EQ(combo_->GetListBox()->GetBkColor(), L"graye5");
  EXPECT_EQ(combo_->GetListBox()->GetMargin(), (Insets{1, 1, 1, 1}));
  EXPECT_EQ(combo_->GetCurSel(), -1);
  EXPECT_EQ(combo_->GetText(), L"");
}

TEST_F(ComboTest, APressOpensTheListBelowAndAPickClosesItAndRaisesSelect) {
  // The combo covers 120 by 30 at the top left, so this is its centre.
  SendClick(*window_, {60, 15});
  ASSERT_TRUE(combo_->IsDropped());
  ListBox* list = combo_->GetListBox();
  EXPECT_EQ(window_->GetPopup(), list);
  // Below the combo, inside its margin, as tall as the items and padding.
  EXPECT_EQ(list->GetPos(), (Rect{1, 31, 119, 30 + 64 - 1}));

  // The second item lies over the control below the combo; the list wins.
  Rect second = list->GetItemAt(1)->GetPos();
  // The point comes from the item's laid-out position, so it holds only while the list is open and
  // arranged.
  SendClick(*window_, {(second.left + second.right) / 2, (second.top + second.bottom) / 2});
  EXPECT_FALSE(combo_->IsDropped());
  EXPECT_EQ(window_->GetPopup(), nullptr);
  EXPECT_EQ(combo_->GetCurSel(), 1);
  EXPECT_EQ(combo_->GetText(), L"Tieng Viet");
  EXPECT_EQ(picks_, (std::vector<std::pair<int64_t, int64_t>>{{1, -1}}));
}

TEST_F(ComboTest, APressOutsideTheOpenListClosesItWithoutAPick) {
  int belowClicks = 0;
  window_->FindControl(L"below")->AttachEvent(EventType::kButtonDown, [&](const EventArgs&) {
    ++belowClicks;
    return true;
  });
  SendClick(*window_, {60, 15});
  ASSERT_TRUE(combo_->IsDropped());
  // This point is right of the list and beneath its lower edge at 93, over "below", which would
  // have counted the press had it got through.
  SendClick(*window_, {180, 180});
  EXPECT_FALSE(combo_->IsDropped());
  EXPECT_EQ(belowClicks, 0);  // the press only closed the list
  EXPECT_EQ(combo_->GetCurSel(), -1);
  EXPECT_TRUE(picks_.empty());
}

TEST_F(ComboTest, SelectItemFromCodeRaisesOnlyWhenAsked) {
  EXPECT_TRUE(combo_->SelectItem(2, false));
  EXPECT_EQ(combo_->GetText(), L"Thai");
  EXPECT_TRUE(picks_.empty());
  EXPECT_TRUE(combo_->SelectItem(0));
  // Index 3 is one past the last of three items, so the call fails and adds no pick. The single
  // pair below comes from the move from 2 to 0.
  EXPECT_FALSE(combo_->SelectItem(3));
  EXPECT_EQ(picks_, (std::vector<std::pair<int64_t, int64_t>>{{0, 2}}));
}

}  // namespace
}  // namespace ui
