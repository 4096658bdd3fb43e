/*
 * Each test builds a window from markup and drives the fields with simulated clicks, keys and
 * text, then checks text, focus and event counts. Keys and text go to the focused control, so a
 * test clicks a field or calls SetFocus before it types. The rows are 30 high, which makes y 15,
 * 45 and 75 the middles of the first, second and third. Clipboard requests are answered through
 * the event loop, so a paste shows only after loop_->RunUntilIdle().
 */
#include "platform/ui/rich_edit.h"

#include <gtest/gtest.h>

#include "platform/ui/window_host.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::MakeWindow;

class RichEditTest : public ui_test::UiTest {
 protected:
  // Gives null both when no control has the name and when the control is not a RichEdit.
  RichEdit* Edit(Window& w, const wchar_t* name) { return dynamic_cast<RichEdit*>(w.FindControl(name)); }
};

TEST_F(RichEditTest, TypedTextGoesToTheFocusedFieldAndNumberModeTakesDigitsOnly) {
  auto w = MakeWindow(R"(<VBox>
      <RichEdit name="speed" height="30" number="true" multiline="false" rich="false" text="512"/>
      <RichEdit name="free" height="30"/>
    </VBox>)",
                      {200, 60});
  RichEdit* speed = Edit(*w, L"speed");
  RichEdit* free = Edit(*w, L"free");
  ASSERT_TRUE(speed && free);
  EXPECT_TRUE(speed->IsNumberOnly());
  int changes = 0;
  speed->AttachTextChange([&](const EventArgs&) {
    ++changes;
    return true;
  });

  SendClick(*w, {100, 15});
  ASSERT_TRUE(speed->IsFocused());
  SendKey(*w, kKeyEnd);
  // Each character arrives as an event of its own. Only 1, 2 and 3 pass the filter, which makes
  // three changes.
  SendText(*w, L"1a-b2 3");
  EXPECT_EQ(speed->GetText(), L"512123");
  SendText(*w, L"xyz");  // refused: nothing changes, no event
  EXPECT_EQ(changes, 3);
  SendKey(*w, kKeyBack);
  EXPECT_EQ(speed->GetText(), L"51212");
  SendKey(*w, kKeyHome);
  SendKey(*w, kKeyDelete);
  EXPECT_EQ(speed->GetText(), L"1212");
  SendKey(*w, kKeyA, kModControl);
  SendText(*w, L"9");
  EXPECT_EQ(speed->GetText(), L"9");
  // Three typed digits, Backspace, Delete and the "9" over the full selection make six. Replacing
  // a selection counts as one change, not as a deletion and an insertion.
  EXPECT_EQ(changes, 6);

  SendClick(*w, {100, 45});
  ASSERT_TRUE(free->IsFocused());
  SendText(*w, L"ab1");
  EXPECT_EQ(free->GetText(), L"ab1");
  EXPECT_EQ(speed->GetText(), L"9");
}

// Copy, cut and paste through the host's clipboard; a number field takes
// the digits of a paste only, a password field gives nothing away.
TEST_F(RichEditTest, ClipboardKeysCopyCutAndPaste) {
  auto w = MakeWindow(R"(<VBox>
      <RichEdit name="speed" height="30" number="true"/>
      <RichEdit name="free" height="30" text="hello world"/>
      <RichEdit name="secret" height="30" password="true" text="hunter2"/>
    </VBox>)",
                      {200, 90});
  RichEdit* speed = Edit(*w, L"speed");
  RichEdit* free = Edit(*w, L"free");
  int changes = 0;
  speed->AttachTextChange([&](const EventArgs&) {
    ++changes;
    return true;
  });

  SendClick(*w, {100, 45});
  SendKey(*w, kKeyA, kModControl);
  SendKey(*w, kKeyC, kModControl);
  SendClick(*w, {100, 15});
  SendKey(*w, kKeyV, kModControl);
  EXPECT_EQ(speed->GetText(), L"");  // the paste arrives as a later task
  loop_->RunUntilIdle();
  EXPECT_EQ(speed->GetText(), L"");  // "hello world": no digit, no change
  EXPECT_EQ(changes, 0);

  GetHostPlatform().SetClipboardText(L"12ab");
  SendKey(*w, kKeyV, kModControl);
  loop_->RunUntilIdle();
  EXPECT_EQ(speed->GetText(), L"12");
  // Both digits of "12ab" are inserted by one ReplaceSel call, so a paste raises one event however
  // many characters it brings.
  EXPECT_EQ(changes, 1);

  // Cut: the text goes to the clipboard and leaves the field.
  SendClick(*w, {100, 45});
  // The selection is set after the click, because a click moves the caret and drops any selection.
  free->SetSel(0, 5);
  SendKey(*w, kKeyX, kModControl);
  EXPECT_EQ(free->GetText(), L" world");
  // The cut left the caret at 0. End moves it behind " world", so the paste is appended.
  SendKey(*w, kKeyEnd);
  SendKey(*w, kKeyV, kModControl);
  loop_->RunUntilIdle();
  EXPECT_EQ(free->GetText(), L" worldhello");

  // A password is not copied.
  SendClick(*w, {100, 75});
  SendKey(*w, kKeyA, kModControl);
  SendKey(*w, kKeyC, kModControl);
  SendKey(*w, kKeyX, kModControl);
  EXPECT_EQ(Edit(*w, L"secret")->GetText(), L"hunter2");
  std::wstring pasted;
  // The clipboard still holds "hello" from the cut above, which shows that neither Ctrl+C nor
  // Ctrl+X wrote the password to it.
  GetHostPlatform().RequestClipboardText([&](std::wstring text) { pasted = std::move(text); });
  loop_->RunUntilIdle();
  EXPECT_EQ(pasted, L"hello");
}

TEST_F(RichEditTest, APressElsewhereTakesTheFocusAwayUnlessThatControlIsNoFocus) {
  auto w = MakeWindow(R"(<VBox><RichEdit name="e" height="30"/><Label name="plain" height="30" text="x"/>
      <Control name="quiet" height="30" nofocus="true"/></VBox>)",
                      {200, 90});
  RichEdit* e = Edit(*w, L"e");
  int lost = 0;
  // Counts focus losses, so the test also notices a loss that is followed by a quick return of the
  // focus.
  e->AttachEvent(EventType::kKillFocus, [&](const EventArgs&) {
    ++lost;
    return true;
  });
  SendClick(*w, {100, 15});
  ASSERT_TRUE(e->IsFocused());
  SendClick(*w, {100, 75});  // nofocus: the edit keeps the focus
  EXPECT_TRUE(e->IsFocused());
  SendClick(*w, {100, 45});
  EXPECT_FALSE(e->IsFocused());
  EXPECT_EQ(lost, 1);
  SendText(*w, L"7");  // nothing has the focus: no text lands anywhere
  EXPECT_EQ(e->GetText(), L"");
}

TEST_F(RichEditTest, SelectionAndCaretKeys) {
  auto w = MakeWindow(R"(<VBox><RichEdit name="e" height="30" text="hello"/></VBox>)", {200, 30});
  RichEdit* e = Edit(*w, L"e");
  e->SetFocus();
  // The text from the markup went through SetText, which left the caret at its end.
  EXPECT_EQ(e->GetCaret(), 5u);
  SendKey(*w, kKeyLeft, kModShift);
  SendKey(*w, kKeyLeft, kModShift);
  // The anchor stays at 5 while the caret goes to 3. The "p" then replaces "lo", and "!" is
  // inserted after it.
  EXPECT_EQ(e->GetSelText(), L"lo");
  SendText(*w, L"p!");
  EXPECT_EQ(e->GetText(), L"help!");
  e->SetLimitText(6);
  // The text has five characters, so "x" takes the last place and "y" and "z" are refused one by
  // one.
  SendText(*w, L"xyz");
  EXPECT_EQ(e->GetText(), L"help!x");
  e->SetReadOnly(true);
  SendKey(*w, kKeyBack);
  EXPECT_EQ(e->GetText(), L"help!x");
}

TEST_F(RichEditTest, ReturnRaisesTheReturnEventOnlyWhenWanted) {
  auto w = MakeWindow(R"(<VBox><RichEdit name="want" height="30" wantreturnmsg="true"/>
      <RichEdit name="plain" height="30"/></VBox>)",
                      {200, 60});
  int returns = 0;
  // Both fields get the same handler, so a count of 1 shows that the second one raised nothing.
  for (const wchar_t* name : {L"want", L"plain"}) {
    Edit(*w, name)->AttachEvent(EventType::kReturn, [&](const EventArgs&) {
      ++returns;
      return true;
    });
  }
  Edit(*w, L"want")->SetFocus();
  SendKey(*w, kKeyReturn);
  Edit(*w, L"plain")->SetFocus();
  SendKey(*w, kKeyReturn);
  EXPECT_EQ(returns, 1);
  // Return also adds no character to the text.
  EXPECT_EQ(Edit(*w, L"plain")->GetText(), L"");
}

TEST_F(RichEditTest, SetTextRaisesNoChangeAndADisabledFieldTakesNoInput) {
  auto w = MakeWindow(R"(<VBox><RichEdit name="e" height="30"/></VBox>)", {200, 30});
  RichEdit* e = Edit(*w, L"e");
  int changes = 0;
  e->AttachTextChange([&](const EventArgs&) {
    ++changes;
    return true;
  });
  // The handler is already attached here, so a change event from SetText would be counted.
  e->SetText(L"42");
  EXPECT_EQ(changes, 0);
  e->SetEnabled(false);
  // A disabled field doesn't accept the focus, so the click leaves it unfocused and the text that
  // follows doesn't reach it.
  SendClick(*w, {100, 15});
  EXPECT_FALSE(e->IsFocused());
  SendText(*w, L"7");
  EXPECT_EQ(e->GetText(), L"42");
}

}  // namespace
}  // namespace ui
