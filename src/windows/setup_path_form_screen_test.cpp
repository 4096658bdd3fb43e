// The install-path window on a real X display: what it looks like at 100 %
// and 150 %, and GTK's real folder browser opened from its CHANGE button,
// given a folder by typed keys, delivering it to the window.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/xvfb_dialog_fixture_for_tests.h"
#include "windows/setup_path_form.h"

// Last: Xlib's macros clash with names in the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

class SetupPathFormOnScreenTest : public XvfbDialogFixture, public ::testing::WithParamInterface<int> {
 protected:
  SetupPathFormOnScreenTest() : XvfbDialogFixture(GetParam()), inside_(scratch_.path()), saved_(GetFreeSpaceHooks()) {
    GetFreeSpaceHooks().measure = [](const std::wstring&, uint64_t* available) {
      *available = (uint64_t{7} << 30) / 2;  // 3.5 GiB: the free line in red
      return true;
    };
    std::filesystem::create_directories(scratch_.Path("save"));
    std::filesystem::create_directories(scratch_.Path("Spiele"));
  }
  ~SetupPathFormOnScreenTest() override { GetFreeSpaceHooks() = saved_; }


  void Key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(x_->get(), XKeysymToKeycode(x_->get(), keysym), down ? True : False, CurrentTime);
    XFlush(x_->get());
  }

  // Types an absolute path of letters, digits, "-" and "_" into the
  // focused browser: its first "/" opens the location entry (made on the
  // press, so the release waits for it).
  void TypePath(const std::string& path) {
    Key(XK_slash, true);
    PumpFor(300);
    Key(XK_slash, false);
    for (char c : path.substr(1)) {
      if (c == '/') {
        PressKey(XK_slash);
      } else if (c == '_') {
        PressKey(XK_minus, XK_Shift_L);
      } else if (c == '-') {
        PressKey(XK_minus);
      } else if (c >= 'A' && c <= 'Z') {
        PressKey(static_cast<KeySym>(c - 'A' + 'a'), XK_Shift_L);
      } else {
        PressKey(static_cast<KeySym>(c));
      }
      PumpFor(10);
    }
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  const FreeSpaceHooks saved_;
  Answers answers_;
};

TEST_P(SetupPathFormOnScreenTest, TheRealFolderBrowserDeliversItsFolderToTheWindow) {
  const std::wstring stored = os::Utf8ToWide(scratch_.Path("Launcher/Varnholt Game"));
  context_.SetGamePath(stored);
  ASSERT_TRUE(ModalForm::Open(std::make_unique<SetupPathForm>(context_), owner_.get(),
                              answers_.Callback(owner_.get(), L"SetupPathForm")));
  ASSERT_TRUE(PumpUntil(5000, [this] { return OnScreen<SetupPathForm>() != nullptr; }))
      << Describe<SetupPathForm>();
  SetupPathForm* form = OnScreen<SetupPathForm>();
  Screenshot("setup_path_" + std::to_string(GetParam()));

  ClickOn(*form, L"btn_change");
  GtkWindow* chooser = nullptr;
  ASSERT_TRUE(PumpUntil(5000, [&] { return (chooser = ui_test::MappedFileChooser()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(chooser), "Select Directory");
  // No window manager gives the new window the keyboard here.
  XSetInputFocus(x_->get(), gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(chooser))), RevertToParent,
                 CurrentTime);
  XFlush(x_->get());
  ASSERT_TRUE(PumpUntil(5000, [&] { return gtk_window_is_active(chooser); }));
  TypePath(scratch_.Path("Spiele") + "/");
  PumpFor(300);
  PressKey(XK_Return);
  const std::wstring install = os::Utf8ToWide(scratch_.Path("Spiele/Varnholt Game"));
  ASSERT_TRUE(PumpUntil(5000, [&] { return context_.GetGamePath() == install; })) << os::WideToUtf8(context_.GetGamePath());
  EXPECT_EQ(ui_test::MappedFileChooser(), nullptr);
  auto* path = dynamic_cast<ui::Label*>(form->FindControl(L"text_set_path"));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetText(), install);
  auto* free = dynamic_cast<ui::Label*>(form->FindControl(L"lable_free_space"));
  EXPECT_EQ(free->GetText(), L"Available disk space:  3.50G");
  EXPECT_EQ(free->GetStateTextColor(ui::ControlState::kNormal), L"red");
  Screenshot("setup_path_chosen_" + std::to_string(GetParam()));

  ClickOn(*form, L"btn_ok");
  ASSERT_TRUE(PumpUntil(5000, [this] { return !answers_.got.empty(); }));
  EXPECT_EQ(answers_.Values(), (std::vector<int>{1}));
  EXPECT_TRUE(owner_->IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(Scales, SetupPathFormOnScreenTest, ::testing::Values(100, 150));

}  // namespace
