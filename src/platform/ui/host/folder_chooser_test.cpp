#include "platform/ui/host/folder_chooser.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/thread_registry.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/x11/x11_display.h"
#include "testing/support/gtk_test_support.h"
#include "testing/support/ui_test_support.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace ui {
namespace {

// What the chooser answered: nothing yet, or its folder (none when there
// was none). Shared with the callback, which may outlive a failed test.
using Answer = std::shared_ptr<std::optional<std::optional<std::string>>>;

// GTK's folder chooser over a kit window on the test process's Xvfb, with
// thread 0 the test's thread on the GLib loop; the keys are the test's
// own XTest presses.
class FolderChooserTest : public ui_test::UiTest {
 protected:
  FolderChooserTest() : current_(glibLoop_) {
    nbase::ThreadRegistry::UnregisterThread();  // the fixture's headless loop
    nbase::ThreadRegistry::RegisterThread(0);
  }
  ~FolderChooserTest() override {
    window_.reset();
    SetHostPlatform(nullptr);
    ui_test::PumpFor(20);
    // The thread stays thread 0 (with the GLib loop) until the base
    // fixture's reset has run and its scope unregisters it.
    os::CloseThreadDisplay();
  }

  void SetUp() override {
    ASSERT_TRUE(ui_test::GtkTestEnvironment::Get().ok());
    std::unique_ptr<GtkPlatform> platform = GtkPlatform::Create();
    ASSERT_TRUE(platform);
    SetHostPlatform(std::move(platform));
    x_ = os::X11Display::Open(ui_test::GtkTestEnvironment::Get().display_name());
    ASSERT_TRUE(x_);
    window_ = ui_test::MakeWindow(R"(<Box bkcolor="#FF204080"/>)", Size{200, 120});
    ASSERT_TRUE(window_);
    ASSERT_TRUE(ui_test::PumpUntil(5000, [this] { return window_->IsWindowVisible(); }));
  }

  // Opens the chooser over `owner`; the answer lands in the result.
  static Answer Choose(Window* owner) {
    auto answer = std::make_shared<std::optional<std::optional<std::string>>>();
    ChooseFolder(owner, L"Select Directory", [answer](std::optional<std::string> folder) { *answer = folder; });
    return answer;
  }


  // Waits for the chooser and gives it the keyboard: no window manager runs
  // on the test's server to do it.
  GtkWindow* FocusedChooser() {
    GtkWindow* chooser = nullptr;
    if (!ui_test::PumpUntil(5000, [&] { return (chooser = ui_test::MappedFileChooser()) != nullptr; })) return nullptr;
    XSetInputFocus(x_->get(), gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(chooser))), RevertToParent,
                   CurrentTime);
    XFlush(x_->get());
    if (!ui_test::PumpUntil(5000, [&] { return gtk_window_is_active(chooser); })) return nullptr;
    return chooser;
  }

  void Key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(x_->get(), XKeysymToKeycode(x_->get(), keysym), down ? True : False, CurrentTime);
    XFlush(x_->get());
  }
  void Press(KeySym keysym) {
    Key(keysym, true);
    Key(keysym, false);
    ui_test::PumpFor(10);
  }

  std::shared_ptr<GlibMessageLoop> glibLoop_ = std::make_shared<GlibMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current_;
  std::unique_ptr<os::X11Display> x_;
  std::unique_ptr<Window> window_;
};

// Typing a folder and Enter answers that folder, as a later task on
// thread 0, and thread 0 keeps running its tasks while the chooser is open.
TEST_F(FolderChooserTest, AnswersATypedFolder) {
  ui_test::ScratchFolder picked;
  const Answer answer = Choose(window_.get());
  EXPECT_FALSE(answer->has_value());
  GtkWindow* chooser = FocusedChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(chooser), "Select Directory");
  EXPECT_EQ(gtk_window_get_transient_for(chooser), GTK_WINDOW(GtkHostOf(*window_)->toplevel()));
  bool ran = false;
  nbase::ThreadRegistry::PostTask(0, [&] { ran = true; });
  EXPECT_TRUE(ui_test::PumpUntil(2000, [&] { return ran; }));

  // A "/" typed into the chooser opens its location entry with it, made on
  // the press: the release waits until the entry is there. The rest of the
  // path goes into the entry (letters, digits and "_" only), then Enter.
  Key(XK_slash, true);
  ui_test::PumpFor(300);
  Key(XK_slash, false);
  for (char c : picked.path().substr(1) + "/") {
    if (c == '/') {
      Press(XK_slash);
    } else if (c == '_') {
      Key(XK_Shift_L, true);
      Press(XK_minus);
      Key(XK_Shift_L, false);
    } else if (c >= 'A' && c <= 'Z') {
      Key(XK_Shift_L, true);
      Press(static_cast<KeySym>(c - 'A' + 'a'));
      Key(XK_Shift_L, false);
    } else {
      Press(static_cast<KeySym>(c));
    }
  }
  ui_test::PumpFor(300);
  Press(XK_Return);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return answer->has_value(); }));
  ASSERT_TRUE(answer->value().has_value());
  EXPECT_EQ(*answer->value(), picked.path());
  EXPECT_EQ(ui_test::MappedFileChooser(), nullptr);
}

TEST_F(FolderChooserTest, EscapeCancels) {
  const Answer answer = Choose(window_.get());
  ASSERT_NE(FocusedChooser(), nullptr);
  Press(XK_Escape);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return answer->has_value(); }));
  EXPECT_FALSE(answer->value().has_value());
}

// The window the chooser is modal to closes while the chooser is open: the
// chooser goes with it and answers none.
TEST_F(FolderChooserTest, EndsWithItsWindow) {
  const Answer answer = Choose(window_.get());
  ASSERT_TRUE(ui_test::PumpUntil(5000, [] { return ui_test::MappedFileChooser() != nullptr; }));
  window_.reset();
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return answer->has_value(); }));
  EXPECT_FALSE(answer->value().has_value());
  EXPECT_EQ(ui_test::MappedFileChooser(), nullptr);
}

// Without a GTK window to be modal to, no chooser: none, as a later task.
TEST_F(FolderChooserTest, WithoutAGtkWindowAnswersNoneLater) {
  const Answer answer = Choose(nullptr);
  EXPECT_FALSE(answer->has_value());
  ASSERT_TRUE(ui_test::PumpUntil(2000, [&] { return answer->has_value(); }));
  EXPECT_FALSE(answer->value().has_value());
}

}  // namespace
}  // namespace ui
