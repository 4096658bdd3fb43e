#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/dpi.h"
#include "platform/ui/window_list.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::MakeWindow;

class WindowTest : public ui_test::UiTest {};

// Records the messages it gets; handles 2425 and the close command when asked.
class RecordingWindow : public Window {
 public:
  int64_t HandleMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled) override {
    messages.push_back({message, wparam, lparam});
    handled = message == 2425 || (keepOpen && message == kMsgSysCommand && wparam == kScClose);
    return handled ? 7 : 0;
  }
  struct Message {
    uint32_t number;
    int64_t wparam;
    int64_t lparam;
    bool operator==(const Message&) const = default;
  };
  std::vector<Message> messages;
  bool keepOpen = false;
};

TEST_F(WindowTest, CentresOverAVisibleOwnerElseInTheWorkArea) {
  SetHostPlatform(std::make_unique<HeadlessPlatform>(Rect{0, 0, 1000, 700}));
  Window owner;
  ASSERT_TRUE(owner.Create(nullptr, L"Main"));
  owner.SetWindowPos(Rect{100, 100, 500, 400});
  Window dialog;
  ASSERT_TRUE(dialog.Create(&owner, L"MsgBox"));
  EXPECT_FALSE(dialog.Create(&owner, L"again"));
  EXPECT_EQ(dialog.GetOwner(), &owner);
  EXPECT_EQ(HeadlessHostOf(dialog)->owner(), &owner);
  EXPECT_NE(dialog.GetHWND(), owner.GetHWND());
  dialog.ResizeWindow(200, 100);

  dialog.CenterWindow();  // the owner is hidden: the work area
  EXPECT_EQ(dialog.GetWindowRect(), (Rect{400, 300, 600, 400}));
  owner.ShowWindow();
  dialog.CenterWindow();
  EXPECT_EQ(dialog.GetWindowRect(), (Rect{200, 200, 400, 300}));
  // Never off the screen, even over an owner near its edge.
  owner.SetWindowPos(Rect{-300, -300, 100, 0});
  dialog.CenterWindow();
  EXPECT_EQ(dialog.GetWindowRect(), (Rect{0, 0, 200, 100}));
}

TEST_F(WindowTest, InitSizeAndExpandAtEachScale) {
  // The main window's size and a dialog's card, as their skins write them.
  struct Case {
    int scale;
    Size owner;        // the main window: "size" 1340,750, shadow attached
    Size expanded;     // the dialog after "size" 504,320 and "expand" 0,0
    Size card;         // its pre-expansion size
    Insets edging;     // "edging" 20,20,20,20
  } cases[] = {
      {100, {1368, 778}, {1340, 750}, {504, 320}, {20, 20, 20, 20}},
      {125, {1711, 974}, {1675, 938}, {630, 400}, {25, 25, 25, 25}},
      {150, {2052, 1167}, {2010, 1125}, {756, 480}, {30, 30, 30, 30}},
  };
  for (const Case& c : cases) {
    SetDpiScale(c.scale);
    Window owner;
    ASSERT_TRUE(owner.Create(nullptr, L"Main"));
    owner.ApplyWindowAttribute(L"size", L"1340,750");
    EXPECT_EQ(owner.GetInitSize(), c.owner) << c.scale;
    EXPECT_EQ(owner.GetWindowRect().width(), c.owner.cx) << c.scale;
    EXPECT_EQ(owner.GetPreExpansionSize(), (Size{})) << c.scale;  // the first size leaves it at zero
    Window dialog;
    ASSERT_TRUE(dialog.Create(&owner, L"MsgBox"));
    dialog.ApplyWindowAttribute(L"shadowattached", L"false");
    dialog.ApplyWindowAttribute(L"size", L"504,320");
    dialog.ApplyWindowAttribute(L"expand", L"0,0");
    dialog.ApplyWindowAttribute(L"edging", L"20,20,20,20");
    EXPECT_EQ(dialog.GetInitSize(), c.expanded) << c.scale;
    EXPECT_EQ(dialog.GetPreExpansionSize(), c.card) << c.scale;
    EXPECT_EQ(dialog.GetWindowRect().width(), c.expanded.cx) << c.scale;
    EXPECT_EQ(dialog.GetWindowRect().height(), c.expanded.cy) << c.scale;
    EXPECT_EQ(dialog.GetEdging(), c.edging) << c.scale;
  }
}

TEST_F(WindowTest, OnlyAWindowWhoseFrameIsNeededKeepsOne) {
  Window owner;
  ASSERT_TRUE(owner.Create(nullptr, L"Main"));
  owner.ApplyWindowAttribute(L"size", L"1340,750");
  owner.AttachRoot(std::make_unique<Box>());
  owner.ShowWindow();
  Window dialog;
  ASSERT_TRUE(dialog.Create(&owner, L"MsgBox"));
  dialog.ApplyWindowAttribute(L"shadowattached", L"false");
  dialog.ApplyWindowAttribute(L"size", L"504,320");
  dialog.ApplyWindowAttribute(L"expand", L"0,0");
  dialog.ApplyWindowAttribute(L"edging", L"20,20,20,20");
  dialog.AttachRoot(std::make_unique<Box>());

  // The main window's pixels need no repair: painted straight through, no
  // frame of 1368 x 778 pixels kept.
  EXPECT_FALSE(owner.NeedsFrame());
  RenderWindow(owner);
  EXPECT_EQ(owner.GetLastFrame(), nullptr);
  // The dialog's card is made opaque after painting: it keeps its frame.
  EXPECT_TRUE(dialog.NeedsFrame());
  RenderWindow(dialog);
  EXPECT_NE(dialog.GetLastFrame(), nullptr);

  // Drawn under a form without a compositor, the owner keeps its frame
  // until the last form over it has gone.
  owner.DisableForModal();
  cairo_surface_t* frame = owner.RetainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(frame), owner.GetClientRect().width());
  RenderWindow(owner);
  EXPECT_EQ(owner.GetLastFrame(), frame);
  owner.EnableAfterModal();
  EXPECT_FALSE(owner.NeedsFrame());
  EXPECT_EQ(owner.GetLastFrame(), nullptr);
}

TEST_F(WindowTest, ExpandEdgeCases) {
  Window owner;
  ASSERT_TRUE(owner.Create(nullptr, L"Main"));
  owner.SetInitSize(400, 300);  // 428 x 328 with its shadow
  // dx and dy are taken off; the dialog's own shadow is added.
  Window shadowed;
  ASSERT_TRUE(shadowed.Create(&owner, L"A"));
  shadowed.ApplyWindowAttribute(L"size", L"100,50");  // 128 x 78 with its shadow
  shadowed.ApplyWindowAttribute(L"expand", L"10,4");
  EXPECT_EQ(shadowed.GetInitSize(), (Size{428 - 28 + 28 - 10, 328 - 28 + 28 - 4}));
  EXPECT_EQ(shadowed.GetPreExpansionSize(), (Size{128, 78}));
  // `expand` before `size`: the card's size never becomes the
  // pre-expansion size, and `size` then replaces the expanded size.
  Window reversed;
  ASSERT_TRUE(reversed.Create(&owner, L"B"));
  reversed.SetShadowAttached(false);
  reversed.ApplyWindowAttribute(L"expand", L"0,0");
  reversed.ApplyWindowAttribute(L"size", L"504,320");
  EXPECT_EQ(reversed.GetInitSize(), (Size{504, 320}));
  EXPECT_EQ(reversed.GetPreExpansionSize(), (Size{400, 300}));
  // Without an owner nothing happens.
  Window alone;
  ASSERT_TRUE(alone.Create(nullptr, L"C"));
  alone.SetShadowAttached(false);
  alone.ApplyWindowAttribute(L"size", L"504,320");
  alone.ApplyWindowAttribute(L"expand", L"0,0");
  EXPECT_EQ(alone.GetInitSize(), (Size{504, 320}));
  EXPECT_EQ(alone.GetPreExpansionSize(), (Size{}));
  EXPECT_FALSE(alone.IsExpanded());
}

TEST_F(WindowTest, ShowHideEnableAndFocus) {
  Window a;
  Window b;
  ASSERT_TRUE(a.Create(nullptr, L"a"));
  ASSERT_TRUE(b.Create(nullptr, L"b"));
  EXPECT_FALSE(a.IsWindowVisible());
  a.ShowWindow();
  EXPECT_TRUE(a.IsWindowVisible());
  EXPECT_TRUE(a.IsWindowFocused());
  b.ShowWindow(true, false);
  EXPECT_TRUE(a.IsWindowFocused());
  b.SetFocusToWindow();
  EXPECT_TRUE(b.IsWindowFocused());
  EXPECT_FALSE(a.IsWindowFocused());
  b.ShowWindow(false);
  EXPECT_FALSE(b.IsWindowVisible());
  EXPECT_FALSE(b.IsWindowFocused());
  a.EnableWindow(false);
  EXPECT_FALSE(a.IsWindowEnabled());
  a.EnableWindow(true);
  EXPECT_TRUE(a.IsWindowEnabled());
}

TEST_F(WindowTest, ADisabledWindowTakesNoInput) {
  auto w = MakeWindow(R"(<VBox><Button name="ok"/></VBox>)", {100, 40});
  int clicks = 0;
  w->FindControl(L"ok")->AttachClick([&](const EventArgs&) {
    ++clicks;
    return true;
  });
  w->EnableWindow(false);
  SendClick(*w, {50, 20});
  w->EnableWindow(true);
  SendClick(*w, {50, 20});
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, MessagesReachTheHandlerNowOrLater) {
  RecordingWindow w;
  ASSERT_TRUE(w.Create(nullptr, L"Launcher"));
  // The window list's notice that the window joined it.
  EXPECT_EQ(w.messages, (std::vector<RecordingWindow::Message>{{kMsgWindowListChanged, 0, 0}}));
  w.messages.clear();
  EXPECT_EQ(w.SendMessage(2425, 1, 2), 7);
  EXPECT_EQ(w.SendMessage(2126), 0);
  EXPECT_TRUE(w.PostMessage(2127, 90, 0));
  EXPECT_EQ(w.messages.size(), 2u);
  loop_->RunUntilIdle();
  EXPECT_EQ(w.messages, (std::vector<RecordingWindow::Message>{{2425, 1, 2}, {2126, 0, 0}, {2127, 90, 0}}));
}

TEST_F(WindowTest, APostedMessageToAWindowThatDiedIsDropped) {
  auto w = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(w->Create(nullptr, L"Launcher"));
  w->PostMessage(2127);
  w.reset();
  EXPECT_EQ(loop_->RunUntilIdle(), 1);  // ran, and did nothing
}

TEST_F(WindowTest, CloseHidesAtOnceAndFinishesWithTheResultLater) {
  RecordingWindow w;
  ASSERT_TRUE(w.Create(nullptr, L"MsgBox"));
  w.ShowWindow();
  std::vector<int> results;
  w.AttachWindowClose([&](int r) { results.push_back(r); });
  w.CloseWithResult(2);
  w.CloseWithResult(5);  // a second close is ignored
  EXPECT_FALSE(w.IsWindowVisible());
  EXPECT_TRUE(w.IsClosing());
  EXPECT_TRUE(results.empty());
  loop_->RunUntilIdle();
  EXPECT_EQ(results, std::vector<int>{2});
  EXPECT_FALSE(w.IsCreated());
  EXPECT_EQ(w.GetCloseResult(), 2);
}

TEST_F(WindowTest, TheCloseCommandClosesUnlessTheHandlerTakesIt) {
  RecordingWindow w;
  ASSERT_TRUE(w.Create(nullptr, L"Launcher"));
  w.keepOpen = true;
  w.OnHostCloseRequest();
  loop_->RunUntilIdle();
  EXPECT_TRUE(w.IsCreated());
  w.keepOpen = false;
  w.OnHostCloseRequest();
  loop_->RunUntilIdle();
  EXPECT_FALSE(w.IsCreated());
  EXPECT_EQ(w.GetCloseResult(), 0);
}

// Alt+F4 in the window is the system close command, as the window
// manager's close is: the handler sees it as such (never as a key), and a
// disabled window gets neither.
TEST_F(WindowTest, AltF4AndTheManagersCloseAreTheSystemCloseCommand) {
  struct Case {
    const char* what;
    int key;
    uint32_t modifiers;
    bool enabled;
    bool closes;
  };
  const Case cases[] = {
      {"Alt+F4", kKeyF4, kModAlt, true, true},
      {"F4 alone", kKeyF4, 0, true, false},
      {"Ctrl+Alt+F4", kKeyF4, kModAlt | kModControl, true, false},
      {"Alt+F4 on a disabled window", kKeyF4, kModAlt, false, false},
      {"the manager's close", 0, 0, true, true},
      {"the manager's close on a disabled window", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindow w;
    ASSERT_TRUE(w.Create(nullptr, L"Launcher"));
    w.EnableWindow(c.enabled);
    if (c.key != 0) {
      SendKey(w, c.key, c.modifiers);
    } else {
      w.OnHostCloseRequest();
    }
    loop_->RunUntilIdle();
    EXPECT_EQ(!w.IsCreated(), c.closes);
    const bool sawClose = std::count(w.messages.begin(), w.messages.end(),
                                      RecordingWindow::Message{kMsgSysCommand, kScClose, 0}) == 1;
    EXPECT_EQ(sawClose, c.closes);
    if (c.modifiers == kModAlt) {
      for (const RecordingWindow::Message& m : w.messages) EXPECT_NE(m.number, kMsgKeyDown);
    }
  }
}

// Two modal forms over one owner: the owner stays disabled until the last
// of them is gone, whichever closes first.
TEST_F(WindowTest, TheOwnerStaysDisabledUntilItsLastModalFormCloses) {
  Window owner;
  ASSERT_TRUE(owner.Create(nullptr, L"Main"));
  owner.DisableForModal();
  owner.DisableForModal();
  EXPECT_FALSE(owner.IsWindowEnabled());
  EXPECT_EQ(owner.GetModalCount(), 2);
  owner.EnableAfterModal();
  EXPECT_FALSE(owner.IsWindowEnabled());
  owner.EnableAfterModal();
  EXPECT_TRUE(owner.IsWindowEnabled());
  owner.EnableAfterModal();  // unmatched: no count below zero
  EXPECT_EQ(owner.GetModalCount(), 0);
  owner.DisableForModal();
  EXPECT_FALSE(owner.IsWindowEnabled());
}

// A window is found by its handle from the moment its native window exists
// until its close has finished, and not after.
TEST_F(WindowTest, TheWindowListFindsLiveWindowsByHandle) {
  EXPECT_EQ(FindWindowByHandle(os::kNoWindow), nullptr);
  RecordingWindow a;
  EXPECT_TRUE(GetWindowList().empty());
  ASSERT_TRUE(a.Create(nullptr, L"a"));
  const os::WindowHandle handleA = a.GetHWND();
  os::WindowHandle handleB = os::kNoWindow;
  {
    RecordingWindow b;
    ASSERT_TRUE(b.Create(&a, L"b"));
    handleB = b.GetHWND();
    EXPECT_EQ(FindWindowByHandle(handleA), &a);
    EXPECT_EQ(FindWindowByHandle(handleB), &b);
    EXPECT_EQ(GetWindowList(), (std::vector<Window*>{&a, &b}));
  }
  EXPECT_EQ(FindWindowByHandle(handleB), nullptr);
  a.CloseWithResult(0);
  EXPECT_EQ(FindWindowByHandle(handleA), &a);  // still closing
  loop_->RunUntilIdle();
  EXPECT_EQ(FindWindowByHandle(handleA), nullptr);
  EXPECT_TRUE(GetWindowList().empty());
}

TEST_F(WindowTest, TheWindowListTellsANewWindowAndTheLastOneWhenAWindowCloses) {
  RecordingWindow a;
  ASSERT_TRUE(a.Create(nullptr, L"a"));
  RecordingWindow b;
  ASSERT_TRUE(b.Create(&a, L"b"));
  const RecordingWindow::Message notice{kMsgWindowListChanged, 0, 0};
  EXPECT_EQ(a.messages, (std::vector<RecordingWindow::Message>{notice}));
  EXPECT_EQ(b.messages, (std::vector<RecordingWindow::Message>{notice}));
  b.CloseWithResult(0);
  loop_->RunUntilIdle();
  // `a` is last in the list once `b` is gone.
  EXPECT_EQ(a.messages, (std::vector<RecordingWindow::Message>{notice, notice}));
  a.CloseWithResult(0);
  loop_->RunUntilIdle();
  EXPECT_TRUE(GetWindowList().empty());
}

TEST_F(WindowTest, AButtonMayCloseItsWindowFromItsClickHandler) {
  auto w = MakeWindow(R"(<VBox><Button name="ok"/></VBox>)", {100, 40});
  Window* raw = w.get();
  w->FindControl(L"ok")->AttachClick([raw](const EventArgs&) {
    raw->CloseWithResult(1);
    return true;
  });
  SendClick(*w, {50, 20});
  loop_->RunUntilIdle();
  EXPECT_FALSE(w->IsCreated());
  EXPECT_EQ(w->GetRoot(), nullptr);
  EXPECT_EQ(w->GetCloseResult(), 1);
}

class SkinWindow : public WindowImplBase {
 public:
  explicit SkinWindow(int* finals) : finals_(finals) {}
  int64_t HandleWindowMessage(uint32_t message, int64_t wparam, int64_t, bool& handled) override {
    log.push_back("msg " + std::to_string(message) + " " + std::to_string(wparam));
    handled = true;
    return 1;
  }
  bool OnSysCommand(int64_t command) override {
    log.push_back("syscommand");
    return command == kScClose && keepOpen;  // the form decides
  }
  bool OnKeyDown(int key, uint32_t) override {
    log.push_back("key " + std::to_string(key));
    return key == kKeyEscape;
  }
  void OnClose(int result) override {
    log.push_back("close " + std::to_string(result) + (FindControl(L"web") ? " with controls" : ""));
  }
  void CloseWithResult(int result) override {
    log.push_back("closing");
    WindowImplBase::CloseWithResult(result);
  }
  std::vector<std::string> log;
  bool keepOpen = true;
  std::wstring GetSkinFolder() override { return L"msgbox"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  std::wstring GetWindowClassName() const override { return L"MsgBox"; }
  void InitWindow() override { initSawRoot = GetRoot() != nullptr; }
  std::unique_ptr<Control> CreateControl(std::wstring_view name) override {
    if (name == L"CefControl") return std::make_unique<Control>();
    return nullptr;
  }
  bool initSawRoot = false;

 protected:
  void OnFinalMessage() override {
    ++*finals_;
    WindowImplBase::OnFinalMessage();
  }

 private:
  int* finals_;
};

TEST_F(WindowTest, WindowImplBaseBuildsItsSkinAndDeletesItselfOnceClosed) {
  ASSERT_EQ(OpenResourceZip(ui_test::MakeZip({{"resources/themes/default/msgbox/skin.xml",
                                               R"(<?xml version="1.0" encoding="utf-8"?>
      <Window size="300,200" caption="0,0,0,30"><VBox name="root">
      <Button name="btn_close" width="20" height="20"/><CefControl name="web"/></VBox></Window>)"}})),
            ResourceError::kOk);
  SetResourcePath(L"resources/themes/default/");
  int finals = 0;
  auto* w = new SkinWindow(&finals);
  ASSERT_TRUE(w->Create(nullptr, L"MsgBox"));
  EXPECT_TRUE(w->initSawRoot);
  EXPECT_EQ(w->GetSkinFolder(), L"msgbox");
  EXPECT_NE(w->FindControl(L"web"), nullptr);
  EXPECT_NE(w->FindControl(L"btn_close"), nullptr);
  // The shadow is attached by default: 14 pixels on every side.
  EXPECT_EQ(w->GetWindowRect().width(), 328);
  EXPECT_EQ(w->GetWindowRect().height(), 228);
  w->ShowWindow();
  w->ArrangeIfNeeded();
  EXPECT_EQ(w->GetRoot()->GetPos(), (Rect{14, 14, 314, 214}));
  // The caption band drags the window, except over the button.
  EXPECT_TRUE(w->HitTestCaption({100, 20}));
  EXPECT_FALSE(w->HitTestCaption({100, 60}));
  EXPECT_FALSE(w->HitTestCaption({24, 24}));
  SendButtonDown(*w, {100, 20});
  EXPECT_EQ(HeadlessHostOf(*w)->move_drags(), 1);
  SendButtonUp(*w, {100, 20});

  // The launcher's messages, keys and the system close reach the form.
  EXPECT_EQ(w->SendMessage(2026, 3), 1);
  SendKey(*w, kKeyEscape);
  w->OnHostCloseRequest();  // kept open by the form
  loop_->RunUntilIdle();
  EXPECT_TRUE(w->IsCreated());
  w->keepOpen = false;
  std::vector<std::string> log;
  w->AttachWindowClose([&](int) { log = w->log; });
  w->OnHostCloseRequest();  // the kit closes: the form's override runs
  loop_->RunUntilIdle();
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"msg 3025 0", "msg 2026 3", "key 27", "syscommand", "syscommand",
                                           "closing", "close 0 with controls"}));
}

// A control whose timer counts.
class Ticker : public Control {
 public:
  int ticks = 0;
  int stopAfter = 3;

 protected:
  void OnTimer(int id) override {
    if (id != 1) return;
    if (++ticks == stopAfter) KillTimer(1);
  }
};

TEST_F(WindowTest, TimersRunOnThread0UntilKilledOrTheControlDies) {
  Ticker t;
  ASSERT_TRUE(t.SetTimer(1, 10));
  loop_->RunFor(200);
  EXPECT_EQ(t.ticks, 3);

  auto dying = std::make_unique<Ticker>();
  ASSERT_TRUE(dying->SetTimer(1, 10));
  dying.reset();
  loop_->RunFor(50);  // the pending run finds no control and ends
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

class WindowToolTipTest : public ui_test::UiTest {};

TEST_F(WindowToolTipTest, TheHostGetsTheTooltipOfWhatIsUnderTheMouse) {
  SetTextLookup([](std::wstring_view id) { return id == L"STRING_TIP" ? std::wstring(L"From the table") : L""; });
  auto w = ui_test::MakeWindow(R"(<HBox>
      <Button name="plain" width="40" tooltiptext="Plain text"/>
      <ButtonBox name="outer" width="40" tooltiptextid="STRING_TIP"><Label name="inner" width="20"/></ButtonBox>
      <Control name="none" width="40"/>
    </HBox>)",
                               {120, 40});
  ASSERT_TRUE(w);
  w->ArrangeIfNeeded();
  HeadlessHost* host = HeadlessHostOf(*w);
  SendMouseMove(*w, {10, 20});
  EXPECT_EQ(host->tooltip(), L"Plain text");
  SendMouseMove(*w, {45, 20});  // over the label inside the box: the box's
  EXPECT_EQ(host->tooltip(), L"From the table");
  SendMouseMove(*w, {100, 20});
  EXPECT_EQ(host->tooltip(), L"");
  auto* plain = dynamic_cast<Button*>(w->FindControl(L"plain"));
  plain->SetToolTipText(L"");
  plain->SetToolTipTextId(L"STRING_TIP");
  SendMouseMove(*w, {10, 20});
  EXPECT_EQ(host->tooltip(), L"From the table");
}

// A modal form over the window: the tooltip and the hover look of what was
// under the mouse end, so neither shows over a page that replaced it while
// the form was open.
TEST_F(WindowToolTipTest, ADisabledWindowLeavesTheControlUnderTheMouse) {
  auto w = ui_test::MakeWindow(R"(<HBox>
      <Button name="plain" width="40" tooltiptext="Plain text"/>
      <Control name="none" width="40"/>
    </HBox>)",
                               {120, 40});
  ASSERT_TRUE(w);
  w->ArrangeIfNeeded();
  HeadlessHost* host = HeadlessHostOf(*w);
  auto* plain = dynamic_cast<Button*>(w->FindControl(L"plain"));
  SendMouseMove(*w, {10, 20});
  ASSERT_EQ(host->tooltip(), L"Plain text");
  ASSERT_EQ(plain->GetState(), ControlState::kHot);

  w->DisableForModal();
  EXPECT_EQ(host->tooltip(), L"");
  EXPECT_EQ(plain->GetState(), ControlState::kNormal);
  SendMouseMove(*w, {12, 20});  // ignored while disabled
  EXPECT_EQ(host->tooltip(), L"");

  w->EnableAfterModal();
  SendMouseMove(*w, {12, 20});
  EXPECT_EQ(host->tooltip(), L"Plain text");
  EXPECT_EQ(plain->GetState(), ControlState::kHot);
}

}  // namespace
}  // namespace ui
