#include "platform/ui/host/gtk_host.h"

#include <cairo.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/framework_thread.h"
#include "platform/base/message_loop_factory.h"
#include "platform/base/thread_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/ui/rich_edit.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "testing/support/gtk_test_support.h"
#include "testing/support/ui_test_support.h"
#include "testing/support/x11_xvfb_test_support.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

using ui_test::PumpFor;
using ui_test::PumpUntil;

// The platform tests' Xvfb: 640 x 480.
ui_test::GtkTestEnvironment& GtkEnvironment() { return ui_test::GtkTestEnvironment::Get("640x480x24"); }

// The test's own X client: real input through XTest, and the screen's
// pixels.
class XClient {
 public:
  XClient() : display_(os::X11Display::Open()) {}
  bool ok() const { return display_ != nullptr; }
  Display* get() const { return display_->get(); }

  void MoveTo(Point screen) {
    XTestFakeMotionEvent(get(), DefaultScreen(get()), screen.x, screen.y, CurrentTime);
    XFlush(get());
  }
  void Button(int button, bool down) {
    XTestFakeButtonEvent(get(), static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(get());
  }
  void Key(KeySym keysym) {
    ::KeyCode code = XKeysymToKeycode(get(), keysym);
    XTestFakeKeyEvent(get(), code, True, CurrentTime);
    XTestFakeKeyEvent(get(), code, False, CurrentTime);
    XFlush(get());
  }
  // The whole screen written as a PNG (what a player sees).
  bool SaveScreen(const std::string& path) {
    Display* d = get();
    int w = DisplayWidth(d, DefaultScreen(d));
    int h = DisplayHeight(d, DefaultScreen(d));
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    uint32_t* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out[y * stride + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(s);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
  }
  // The screen's pixel as 0xRRGGBB.
  uint32_t ScreenPixel(Point screen) {
    XImage* image = XGetImage(get(), DefaultRootWindow(get()), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

 private:
  std::unique_ptr<os::X11Display> display_;
};

constexpr char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window shadowattached="false" size="200,120" caption="0,0,0,30">
  <VBox bkcolor="#FF204080">
    <Button name="ok" width="80" height="30" margin="20,50,0,0" bkcolor="#FFFF0000"/>
    <RichEdit name="edit" width="120" height="24" margin="20,6,0,0" bkcolor="#FF00FF00"/>
  </VBox>
</Window>
)";

struct Received {
  uint32_t message;
  int64_t wparam;
  int64_t lparam;
  std::vector<uint8_t> bytes;
};

// A kit window from the skin above, as the launcher's windows are made.
class TestForm : public WindowImplBase {
 public:
  std::wstring GetSkinFolder() override { return L"gtktest"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  std::wstring GetWindowClassName() const override { return L"GtkHostTestForm"; }

  int64_t HandleMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled) override {
    if ((message >= 2000 && message != kMsgWindowListChanged) || message == os::kCopyDataMessage) {
      Received r{message, wparam, lparam, {}};
      if (message == os::kCopyDataMessage) r.bytes = reinterpret_cast<const os::CopyData*>(lparam)->bytes;
      received.push_back(r);
      handled = true;
      return 0;
    }
    return WindowImplBase::HandleMessage(message, wparam, lparam, handled);
  }

  std::vector<Received> received;
};

// Thread 0 is the test's thread with the GLib loop, the kit's state starts
// empty and the GTK platform is in force.
class GtkHostTest : public ui_test::UiTest {
 protected:
  GtkHostTest() : current_(glibLoop_) {
    nbase::ThreadRegistry::UnregisterThread();  // the fixture's headless loop
    nbase::ThreadRegistry::RegisterThread(0);
  }
  ~GtkHostTest() override {
    if (form_ != nullptr) {
      form_->Close();
      PumpUntil(2000, [this] { return form_ == nullptr; });
    }
    SetHostPlatform(nullptr);
    PumpFor(20);
    // The thread stays thread 0 (with the GLib loop) until the base
    // fixture's reset has run and its scope unregisters it.
    os::CloseThreadDisplay();
  }

  void SetUp() override {
    ASSERT_TRUE(GtkEnvironment().ok());
    std::unique_ptr<GtkPlatform> platform = GtkPlatform::Create();
    ASSERT_TRUE(platform);
    SetHostPlatform(std::move(platform));
    x_ = std::make_unique<XClient>();
    ASSERT_TRUE(x_->ok());
    ASSERT_EQ(OpenResourceZip(ui_test::MakeZip({{"resources/themes/default/gtktest/skin.xml", kSkin}})),
              ResourceError::kOk);
    SetResourcePath(L"resources/themes/default/");
  }

  // Shows the form at (100, 80) and waits until it is on the screen.
  void ShowForm() {
    form_ = new TestForm();
    form_->AttachWindowClose([this](int) { form_ = nullptr; });
    ASSERT_TRUE(form_->Create(nullptr, L"GTK test"));
    form_->received.clear();  // the window list's notice of the new window
    form_->MoveWindow(100, 80);
    form_->ShowWindow();
    ASSERT_TRUE(PumpUntil(5000, [this] {
      return x_->ScreenPixel(ScreenPointOf(L"ok")) == 0xFF0000 && form_->IsWindowFocused();
    }));
  }

  // The centre of a control on the screen.
  Point ScreenPointOf(const wchar_t* name) {
    Rect rc = form_->FindControl(name)->GetPos();
    Rect win = form_->GetWindowRect();
    return Point{win.left + (rc.left + rc.right) / 2, win.top + (rc.top + rc.bottom) / 2};
  }

  void ClickAt(Point screen) {
    x_->MoveTo(screen);
    x_->Button(1, true);
    x_->Button(1, false);
  }

  std::shared_ptr<GlibMessageLoop> glibLoop_ = std::make_shared<GlibMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current_;
  std::unique_ptr<XClient> x_;
  TestForm* form_ = nullptr;
};

TEST_F(GtkHostTest, ShowsTheSkinPaintedInAnUndecoratedX11Window) {
  ShowForm();
  os::WindowHandle xid = form_->GetHWND();
  ASSERT_NE(xid, os::kNoWindow);
  EXPECT_TRUE(os::IsWindowVisible(xid));
  // Found by class as other processes find the launcher's windows.
  EXPECT_EQ(os::WindowClassName(xid), "GtkHostTestForm");
  EXPECT_EQ(os::FindWindowByClass("GtkHostTestForm"), xid);
  // The id can carry the launcher's self-property for the game to find.
  ASSERT_TRUE(os::SetSelfProperty(xid, "_VHT_LAUNCHER_VN"));
  EXPECT_EQ(os::FindWindowBySelfProperty("_VHT_LAUNCHER_VN"), xid);

  EXPECT_EQ(form_->GetWindowRect(), (Rect{100, 80, 300, 200}));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_->get(), xid, &attributes));
  EXPECT_EQ(attributes.x, 100);
  EXPECT_EQ(attributes.y, 80);
  EXPECT_EQ(attributes.width, 200);
  EXPECT_EQ(attributes.height, 120);
  // The screen has an ARGB visual, and the window uses it.
  EXPECT_EQ(attributes.depth, 32);

  // The skin's colours where its controls are: the screen shows the kit's
  // painting, the button over the box.
  EXPECT_EQ(x_->ScreenPixel(ScreenPointOf(L"ok")), 0xFF0000u);
  EXPECT_EQ(x_->ScreenPixel(ScreenPointOf(L"edit")), 0x00FF00u);
  EXPECT_EQ(x_->ScreenPixel(Point{100 + 190, 80 + 110}), 0x204080u);
  EXPECT_EQ(x_->ScreenPixel(Point{100 + 205, 80 + 60}), 0x000000u);  // beside it: the empty screen

  // Centred in the work area (the whole 640x480 screen without panels).
  form_->CenterWindow();
  ASSERT_TRUE(PumpUntil(5000, [&] {
    return XGetWindowAttributes(x_->get(), xid, &attributes) && attributes.x == 220 && attributes.y == 180;
  }));
  EXPECT_EQ(form_->GetWindowRect(), (Rect{220, 180, 420, 300}));

  // Hidden, it leaves the screen.
  form_->ShowWindow(false);
  ASSERT_TRUE(PumpUntil(5000, [&] { return !os::IsWindowVisible(xid); }));
  EXPECT_FALSE(form_->IsWindowVisible());
}

TEST_F(GtkHostTest, TheSystemsCloseRequestClosesTheWindow) {
  ShowForm();
  os::WindowHandle xid = form_->GetHWND();
  // What a window manager sends when the user closes the window.
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(x_->get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_->get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  ASSERT_TRUE(XSendEvent(x_->get(), xid, False, NoEventMask, &event));
  XFlush(x_->get());
  ASSERT_TRUE(PumpUntil(5000, [&] { return form_ == nullptr; }));
  // The native window went with it.
  EXPECT_TRUE(PumpUntil(5000, [&] { return !os::IsWindow(xid); }));
}

TEST_F(GtkHostTest, ClicksReachTheButtonAndTheCaptionMovesTheWindow) {
  ShowForm();
  int clicks = 0;
  static_cast<Button*>(form_->FindControl(L"ok"))->AttachClick([&](const EventArgs&) {
    ++clicks;
    return true;
  });
  ClickAt(ScreenPointOf(L"ok"));
  ASSERT_TRUE(PumpUntil(5000, [&] { return clicks == 1; }));

  // A disabled window takes no clicks.
  form_->EnableWindow(false);
  ClickAt(ScreenPointOf(L"ok"));
  PumpFor(200);
  EXPECT_EQ(clicks, 1);
  form_->EnableWindow(true);

  // Press in the caption band, move, release: the window follows.
  x_->MoveTo(Point{100 + 150, 80 + 10});
  x_->Button(1, true);
  PumpFor(100);
  for (int step = 1; step <= 5; ++step) {
    x_->MoveTo(Point{100 + 150 + step * 10, 80 + 10 + step * 6});
    PumpFor(20);
  }
  x_->Button(1, false);
  ASSERT_TRUE(PumpUntil(5000, [&] { return form_->GetWindowRect().left == 150; }));
  EXPECT_EQ(form_->GetWindowRect(), (Rect{150, 110, 350, 230}));
  EXPECT_EQ(clicks, 1);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_->get(), form_->GetHWND(), &attributes));
  EXPECT_EQ(attributes.x, 150);
  EXPECT_EQ(attributes.y, 110);
}

TEST_F(GtkHostTest, WheelDoubleClickAndRightButtonArriveAsTheKitsEvents) {
  ShowForm();
  struct Seen {
    EventType type;
    int wheel;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  form_->FindControl(L"ok")->AttachEvent(EventType::kAll, [&](const EventArgs& e) {
    switch (e.type) {
      case EventType::kButtonDown:
      case EventType::kButtonUp:
      case EventType::kDoubleClick:
      case EventType::kRButtonDown:
      case EventType::kRButtonUp:
      case EventType::kMouseWheel:
        seen.push_back({e.type, e.wheelDelta});
        break;
      default:
        break;
    }
    return true;
  });
  x_->MoveTo(ScreenPointOf(L"ok"));
  for (int button : {4, 5}) {  // one notch away from the user, one towards
    x_->Button(button, true);
    x_->Button(button, false);
  }
  for (int i = 0; i < 2; ++i) {  // well within the double-click time
    x_->Button(1, true);
    x_->Button(1, false);
  }
  x_->Button(3, true);
  x_->Button(3, false);
  const std::vector<Seen> expected = {
      {EventType::kMouseWheel, 120}, {EventType::kMouseWheel, -120}, {EventType::kButtonDown, 0},
      {EventType::kButtonUp, 0},     {EventType::kDoubleClick, 0},   {EventType::kButtonUp, 0},
      {EventType::kRButtonDown, 0},  {EventType::kRButtonUp, 0},
  };
  ASSERT_TRUE(PumpUntil(5000, [&] { return seen.size() >= expected.size(); }));
  PumpFor(50);
  EXPECT_EQ(seen, expected);
}

TEST_F(GtkHostTest, TypedKeysReachTheFocusedEditThroughTheInputMethod) {
  ShowForm();
  RichEdit* edit = static_cast<RichEdit*>(form_->FindControl(L"edit"));
  ClickAt(ScreenPointOf(L"edit"));
  ASSERT_TRUE(PumpUntil(5000, [&] { return form_->GetFocusControl() == edit; }));
  for (KeySym key : {XK_v, XK_a, XK_r, XK_BackSpace, XK_n}) x_->Key(key);
  ASSERT_TRUE(PumpUntil(5000, [&] { return edit->GetText() == L"van"; }));
  // Escape is a key without text: the edit's text stays.
  x_->Key(XK_Escape);
  PumpFor(100);
  EXPECT_EQ(edit->GetText(), L"van");
}

TEST_F(GtkHostTest, MessagesAndCopyDataFromOtherClientsReachTheWindow) {
  ShowForm();
  os::WindowHandle xid = form_->GetHWND();
  // The test thread's own connection is another client of the server.
  ASSERT_TRUE(os::SendWindowMessage(xid, 2026, 1, -7));
  ASSERT_TRUE(os::SendWindowMessage(xid, 2129, int64_t{1} << 40, 12345));
  os::MessageWindow::Options options;
  options.className = "GameSide";
  auto sender = os::MessageWindow::Create(options, nullptr, nullptr);
  ASSERT_TRUE(sender);
  const std::vector<uint8_t> record = {1, 2, 3, 250, 0, 9};
  ASSERT_TRUE(sender->SendCopyData(xid, 0, record));
  ASSERT_TRUE(PumpUntil(5000, [&] { return form_->received.size() == 3; }));

  EXPECT_EQ(form_->received[0].message, 2026u);
  EXPECT_EQ(form_->received[0].wparam, 1);
  EXPECT_EQ(form_->received[0].lparam, -7);
  EXPECT_EQ(form_->received[1].message, 2129u);
  EXPECT_EQ(form_->received[1].wparam, int64_t{1} << 40);
  EXPECT_EQ(form_->received[1].lparam, 12345);
  EXPECT_EQ(form_->received[2].message, os::kCopyDataMessage);
  EXPECT_EQ(form_->received[2].wparam, static_cast<int64_t>(sender->handle()));
  EXPECT_EQ(form_->received[2].bytes, record);
}

TEST_F(GtkHostTest, TheLaunchersErrorTrapsStillWorkUnderGtk) {
  ShowForm();
  // GDK installs its own X error handlers when it starts; the launcher's
  // connections must still see their errors as such.
  EXPECT_TRUE(os::IsWindow(form_->GetHWND()));
  EXPECT_FALSE(os::IsWindow(0x1FFFFFF0));
  EXPECT_FALSE(os::SendWindowMessage(0x1FFFFFF0, 2026, 0, 0));
  EXPECT_FALSE(os::SetSelfProperty(0x1FFFFFF0, "_VHT_LAUNCHER_VN"));
}

// Colours within `tolerance` on each channel (0xRRGGBB).
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

constexpr char kOwnerSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200">
  <Box bkcolor="#FFE0E0E0">
    <Control name="spot" width="40" height="40" margin="20,20,0,0" bkcolor="#FFFF0000"/>
  </Box>
</Window>
)";

constexpr char kDialogSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window shadowattached="false" size="120,80" expand="0,0" edging="10,10,10,10">
  <Box bkcolor="#99000000">
    <Box width="120" height="80" halign="center" valign="center" bkcolor="#FF2050A0"/>
  </Box>
</Window>
)";

// A smaller yellow card with the same dimmed backdrop.
constexpr char kSmallDialogSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window shadowattached="false" size="40,30" expand="0,0" edging="10,10,10,10">
  <Box bkcolor="#99000000">
    <Box width="40" height="30" halign="center" valign="center" bkcolor="#FFF0C020"/>
  </Box>
</Window>
)";

class SkinForm : public WindowImplBase {
 public:
  SkinForm(std::wstring folder, std::wstring name) : folder_(std::move(folder)), name_(std::move(name)) {}
  std::wstring GetSkinFolder() override { return folder_; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  std::wstring GetWindowClassName() const override { return name_; }

 private:
  std::wstring folder_;
  std::wstring name_;
};

TEST_F(GtkHostTest, AnExpandedDialogShowsItsDimmedOwnerWithoutACompositor) {
  ASSERT_EQ(OpenResourceZip(ui_test::MakeZip({{"resources/themes/default/owner/skin.xml", kOwnerSkin},
                                              {"resources/themes/default/dialog/skin.xml", kDialogSkin},
                                              {"resources/themes/default/small/skin.xml", kSmallDialogSkin}})),
            ResourceError::kOk);
  auto* platform = static_cast<GtkPlatform*>(&GetHostPlatform());
  ASSERT_FALSE(platform->IsComposited());  // Xvfb: no compositor blends the windows

  bool ownerOpen = true;
  auto* owner = new SkinForm(L"owner", L"OwnerForm");
  owner->AttachWindowClose([&](int) { ownerOpen = false; });
  ASSERT_TRUE(owner->Create(nullptr, L"Owner"));
  owner->MoveWindow(50, 40);  // 328 x 228 with its shadow; the card from (64, 54)
  owner->ShowWindow();
  const Point spot{64 + 40, 54 + 40};
  const Point plain{64 + 250, 54 + 150};
  ASSERT_TRUE(PumpUntil(5000, [&] { return x_->ScreenPixel(spot) == 0xFF0000; }));

  bool dialogOpen = true;
  auto* dialog = new SkinForm(L"dialog", L"DialogForm");
  dialog->AttachWindowClose([&](int) { dialogOpen = false; });
  ASSERT_TRUE(dialog->Create(owner, L"Dialog"));
  EXPECT_TRUE(dialog->IsExpanded());
  dialog->CenterWindow();
  dialog->ShowWindow();
  EXPECT_EQ(dialog->GetWindowRect(), (Rect{64, 54, 364, 254}));
  // The backdrop: 60 % black over the owner as it was painted (0xE0 * 0.4,
  // 0xFF * 0.4), not black; the card opaque in the middle.
  const Point card{64 + 150, 54 + 100};
  ASSERT_TRUE(PumpUntil(5000, [&] { return x_->ScreenPixel(card) == 0x2050A0; }));
  PumpFor(100);
  EXPECT_TRUE(Near(x_->ScreenPixel(plain), 0x5A5A5A)) << std::hex << x_->ScreenPixel(plain);
  EXPECT_TRUE(Near(x_->ScreenPixel(spot), 0x660000)) << std::hex << x_->ScreenPixel(spot);
  EXPECT_TRUE(x_->SaveScreen(std::string(LAUNCHER_BINARY_DIR) + "/screenshots/expanded_dialog.png"));

  // The owner changes under the dialog: the dialog shows the change.
  owner->FindControl(L"spot")->SetBkColor(L"#FF00FF00");
  EXPECT_TRUE(PumpUntil(5000, [&] { return Near(x_->ScreenPixel(spot), 0x006600); }))
      << std::hex << x_->ScreenPixel(spot);
  EXPECT_EQ(x_->ScreenPixel(card), 0x2050A0u);

  // A dialog over the dialog shows both below it, each dimmed once more.
  bool secondOpen = true;
  auto* second = new SkinForm(L"small", L"SecondForm");
  second->AttachWindowClose([&](int) { secondOpen = false; });
  ASSERT_TRUE(second->Create(dialog, L"Second"));
  EXPECT_TRUE(second->IsExpanded());
  second->CenterWindow();
  second->ShowWindow();
  const Point inner{64 + 150, 54 + 100};
  ASSERT_TRUE(PumpUntil(5000, [&] { return x_->ScreenPixel(inner) == 0xF0C020; }));
  PumpFor(100);
  EXPECT_TRUE(Near(x_->ScreenPixel(spot), 0x002900)) << std::hex << x_->ScreenPixel(spot);  // green by now
  EXPECT_TRUE(Near(x_->ScreenPixel(Point{64 + 100, 54 + 75}), 0x0D2040)) << std::hex << x_->ScreenPixel(Point{64 + 100, 54 + 75});
  second->Close();
  EXPECT_TRUE(PumpUntil(5000, [&] { return !secondOpen; }));

  dialog->Close();
  owner->Close();
  EXPECT_TRUE(PumpUntil(5000, [&] { return !dialogOpen && !ownerOpen; }));
}

TEST(ClickTrackerTest, SecondPressNearAndSoonIsADoubleClick) {
  struct Case {
    uint32_t time;
    Point pt;
    int button;
    bool isDouble;
  };
  // One sequence: each press is judged against the one before it.
  const Case presses[] = {
      {1000, {10, 10}, 1, false},
      {1300, {12, 13}, 1, true},   // within 400 ms and 5 px
      {1400, {12, 13}, 1, false},  // the press after a double click starts over
      {1900, {12, 13}, 1, false},  // too late
      {2000, {18, 13}, 1, false},  // too far
      {2100, {18, 13}, 3, false},  // another button
      {2200, {18, 13}, 3, true},
      {0xFFFFFF00, {0, 0}, 1, false},
      {0x00000050, {0, 0}, 1, true},  // the X clock wrapped around
  };
  ClickTracker tracker(400, 5);
  for (const Case& c : presses) {
    EXPECT_EQ(tracker.IsDoubleClick(c.time, c.pt, c.button), c.isDouble) << c.time;
  }
}

TEST(GtkInputTest, KeysAndModifiersBecomeTheKitsCodes) {
  const std::pair<unsigned, int> keys[] = {
      {GDK_KEY_a, kKeyA},           {GDK_KEY_A, kKeyA},         {GDK_KEY_x, kKeyX},
      {GDK_KEY_7, 0x37},            {GDK_KEY_KP_3, 0x63},       {GDK_KEY_F5, 0x74},
      {GDK_KEY_BackSpace, kKeyBack}, {GDK_KEY_ISO_Left_Tab, kKeyTab}, {GDK_KEY_KP_Enter, kKeyReturn},
      {GDK_KEY_Escape, kKeyEscape}, {GDK_KEY_KP_Home, kKeyHome}, {GDK_KEY_Left, kKeyLeft},
      {GDK_KEY_Down, kKeyDown},     {GDK_KEY_Delete, kKeyDelete}, {GDK_KEY_adiaeresis, 0},
      {GDK_KEY_Cyrillic_a, 0},      {GDK_KEY_dead_acute, 0},
  };
  for (const auto& [keyval, code] : keys) EXPECT_EQ(KeyCodeFromKeyval(keyval), code) << keyval;

  EXPECT_EQ(ModifiersFromState(0), 0u);
  EXPECT_EQ(ModifiersFromState(GDK_SHIFT_MASK | GDK_LOCK_MASK), kModShift);
  EXPECT_EQ(ModifiersFromState(GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_BUTTON1_MASK), kModControl | kModAlt);
}

// The loop tests run GTK's main loop itself; GTK is started, no window
// shown.
class GlibMessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(GtkEnvironment().ok()); }
};

int64_t MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

TEST_F(GlibMessageLoopTest, PostedAndDelayedTasksRunInOrderInsideGtkMain) {
  auto loop = std::make_shared<GlibMessageLoop>();
  struct Ran {
    int id;
    int64_t elapsedUs;
    unsigned mainLevel;
  };
  std::vector<Ran> ran;
  const Clock::time_point start = Clock::now();
  auto record = [&](int id) { return [&, id] { ran.push_back({id, MicrosecondsSince(start), gtk_main_level()}); }; };
  loop->PostDelayedTask(record(30000), 30000);
  loop->PostDelayedTask(record(1500), 1500);  // below GLib's millisecond
  loop->PostTask(record(0));
  loop->PostDelayedTask(record(1), 0);
  loop->PostDelayedTask(record(10000), 10000);
  loop->PostDelayedTask(record(10001), 10000);  // same delay: posting order
  loop->PostTask(nullptr);
  loop->PostDelayedTask([&] { loop->Quit(); }, 40000);
  loop->Run();

  const int expected[] = {0, 1, 1500, 10000, 10001, 30000};
  ASSERT_EQ(ran.size(), std::size(expected));
  for (size_t i = 0; i < ran.size(); ++i) {
    EXPECT_EQ(ran[i].id, expected[i]);
    EXPECT_EQ(ran[i].mainLevel, 1u);
    // Never before the delay (ids above 1 are their delays).
    if (ran[i].id > 1) {
      EXPECT_GE(ran[i].elapsedUs, ran[i].id);
    }
  }
}

TEST_F(GlibMessageLoopTest, ThreadZerosTasksFromAnotherThreadRunInOrder) {
  // The product's path: thread 0's FrameworkThread makes its loop with the
  // UI factory, thread 1 posts to it by id with microsecond delays.
  nbase::SetUiMessageLoopFactory([] { return std::make_shared<GlibMessageLoop>(); });
  std::vector<int> order;
  std::atomic<bool> insideGtk{true};
  class UiThread : public nbase::FrameworkThread {
   public:
    UiThread(std::vector<int>* order, std::atomic<bool>* insideGtk)
        : FrameworkThread("UiThread", nbase::MessageLoopType::kUI), order_(order), insideGtk_(insideGtk) {}

   private:
    void Init() override {
      nbase::ThreadRegistry::RegisterThread(0);
      poster_ = std::thread([this] {
        for (int i = 0; i < 200; ++i) {
          nbase::ThreadRegistry::PostTask(0, [this, i] { Record(i); });
        }
        // Due in the order of their delays, after the plain ones.
        nbase::ThreadRegistry::PostDelayedTask(0, [this] { Record(1002); }, 3000);
        nbase::ThreadRegistry::PostDelayedTask(0, [this] { Record(1001); }, 1500);
        nbase::ThreadRegistry::PostDelayedTask(0, [this] { Record(1000); }, 250);
        nbase::ThreadRegistry::PostDelayedTask(0, [] { nbase::ThreadRegistry::GetLoop(0)->Quit(); }, 20000);
      });
    }
    void Cleanup() override {
      poster_.join();
      nbase::ThreadRegistry::UnregisterThread();
    }
    void Record(int i) {
      if (gtk_main_level() != 1) *insideGtk_ = false;
      order_->push_back(i);
    }
    std::vector<int>* order_;
    std::atomic<bool>* insideGtk_;
    std::thread poster_;
  };
  {
    UiThread ui(&order, &insideGtk);
    ASSERT_TRUE(ui.RunThreadLoopOnCurrentThread());
  }
  nbase::SetUiMessageLoopFactory(nullptr);

  ASSERT_EQ(order.size(), 203u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(order[200], 1000);
  EXPECT_EQ(order[201], 1001);
  EXPECT_EQ(order[202], 1002);
  EXPECT_TRUE(insideGtk);
}

// Runs a callback when destroyed: where and whether a task was discarded.
class OnDestroy {
 public:
  explicit OnDestroy(std::function<void()> callback) : callback_(std::move(callback)) {}
  OnDestroy(const OnDestroy&) = delete;
  OnDestroy& operator=(const OnDestroy&) = delete;
  ~OnDestroy() { callback_(); }

 private:
  std::function<void()> callback_;
};

TEST_F(GlibMessageLoopTest, QuitIsFinalAndDiscardsOnTheRightThread) {
  auto loop = std::make_shared<GlibMessageLoop>();
  const std::thread::id me = std::this_thread::get_id();
  std::vector<std::thread::id> discardedOn;
  auto noteDiscard = [&] { discardedOn.push_back(std::this_thread::get_id()); };
  bool ranAfterQuit = false;
  loop->PostTask([&] { loop->Quit(); });
  loop->PostTask([&, guard = std::make_shared<OnDestroy>(noteDiscard)] { ranAfterQuit = true; });
  loop->PostDelayedTask([&] { ranAfterQuit = true; }, 1000);
  loop->Run();
  EXPECT_FALSE(ranAfterQuit);
  ASSERT_EQ(discardedOn.size(), 1u);
  EXPECT_EQ(discardedOn[0], me);

  // Posts after Quit are dropped on the posting thread.
  std::thread other([&] { loop->PostTask([guard = std::make_shared<OnDestroy>(noteDiscard)] {}); });
  other.join();
  ASSERT_EQ(discardedOn.size(), 2u);
  EXPECT_NE(discardedOn[1], me);

  // Quit before Run: Run returns at once.
  auto idle = std::make_shared<GlibMessageLoop>();
  idle->Quit();
  idle->PostTask([&] { ranAfterQuit = true; });
  idle->Run();
  EXPECT_FALSE(ranAfterQuit);
}

TEST_F(GlibMessageLoopTest, TasksRunInANestedLoopAndQuitWaitsForIt) {
  auto loop = std::make_shared<GlibMessageLoop>();
  std::vector<std::string> steps;
  loop->PostTask([&] {
    // As a modal dialog does: a nested main loop inside a task.
    loop->PostTask([&] {
      steps.push_back("nested task at level " + std::to_string(gtk_main_level()));
      loop->Quit();  // takes effect once the nested loop has returned
      loop->PostTask([&] { steps.push_back("after quit"); });
      g_timeout_add(20, [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }, nullptr);
    });
    gtk_main();
    steps.push_back("nested loop returned");
  });
  loop->Run();
  EXPECT_EQ(steps, (std::vector<std::string>{"nested task at level 2", "nested loop returned"}));
}

}  // namespace
}  // namespace ui
