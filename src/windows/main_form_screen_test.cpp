// The main window on a real X display (Xvfb, GTK): where it maps, the
// caption drag with real input, what it looks like at 100 % and 150 %, and
// the game client's registration and questions answered over the X server.
#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window_list.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/gtk_test_support.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "testing/support/main_form_screen_fixture_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/session_bus_for_tests.h"
#include "testing/support/ui_test_support.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"
#include "uikit_ext/ui_startup.h"
#include "windows/dialog_boxes.h"
#include "windows/msg_box.h"
#include "windows/options_box.h"
#include "windows/tab_pre_dlc_download.h"
#include "windows/tray_icon.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;

class MainFormScreenTest : public MainFormScreenFixture {};

TEST_P(MainFormScreenTest, MapsCentredAndTheCaptionBandMovesIt) {
  // A red window on the screen where the launcher's shadow will lie.
  Display* d = x_->get();
  const ::Window behind =
      XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kMainFormScreenWidth, kMainFormScreenHeight, 0, 0, 0xFF0000);
  XMapWindow(d, behind);
  XFlush(d);
  ShowForm();
  // The skin's 1340 x 750 card with the kit's 14-pixel shadow around it.
  const int width = ui::ScaleValue(1340) + 2 * ui::ScaleValue(14);
  const int height = ui::ScaleValue(750) + 2 * ui::ScaleValue(14);
  XWindowAttributes attributes = Attributes();
  EXPECT_EQ(attributes.width, width);
  EXPECT_EQ(attributes.height, height);
  EXPECT_EQ(attributes.x, (kMainFormScreenWidth - width) / 2);
  EXPECT_EQ(attributes.y, (kMainFormScreenHeight - height) / 2);
  EXPECT_EQ(os::WindowClassName(form_->GetHWND()), "Launcher");
  // A second launcher finds it by its property.
  EXPECT_EQ(os::FindWindowBySelfProperty(kLauncherInstanceName), form_->GetHWND());

  // Painted: the start button's yellow face, below its centred text (on
  // once the first refresh finds nothing installed).
  form_->SendMessage(kMsgRefresh);
  form_->ArrangeIfNeeded();
  const ui::Rect button = form_->FindControl(L"btn_game")->GetPos();
  const ui::Point face{attributes.x + button.left + ui::ScaleValue(12), attributes.y + button.bottom - ui::ScaleValue(12)};
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] {
    const uint32_t pixel = ScreenPixel(face);
    return (pixel >> 16) > 0xE0 && ((pixel >> 8) & 0xFF) > 0xA0 && (pixel & 0xFF) < 0x80;
  })) << std::hex << ScreenPixel(face);
  // No compositor blends the shadow: the window is cut to its card, and
  // what lies under the shadow's band shows there (not black).
  EXPECT_EQ(ScreenPixel(ui::Point{attributes.x + 3, attributes.y + height / 2}), 0xFF0000u);
  EXPECT_NE(ScreenPixel(ui::Point{attributes.x + ui::ScaleValue(14) + 3, attributes.y + height / 2}), 0xFF0000u);
  Screenshot("main_form_" + std::to_string(scale()));

  // A press in the caption band away from its buttons, a move, a release:
  // the window follows the pointer.
  const ui::Point grab{attributes.x + ui::ScaleValue(14 + 600), attributes.y + ui::ScaleValue(14 + 15)};
  MoveTo(grab);
  ui_test::PumpFor(50);
  Button(true);
  ui_test::PumpFor(100);
  for (int step = 1; step <= 5; ++step) {
    MoveTo(ui::Point{grab.x + step * 20, grab.y + step * 12});
    ui_test::PumpFor(20);
  }
  Button(false);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return Attributes().x == attributes.x + 100; }));
  EXPECT_EQ(Attributes().y, attributes.y + 60);
  EXPECT_EQ(form_->GetWindowRect().left, attributes.x + 100);
  EXPECT_EQ(record_->destroyed, 0);
  XDestroyWindow(d, behind);
  XFlush(d);
}

TEST_P(MainFormScreenTest, AnUpdateAndTheFirstCloseAskOverTheWindow) {
  // A desktop that shows the tray, so the window may hide to it.
  ASSERT_TRUE(SessionBusForTests::Get().ok());
  DesktopPeer watcher("watcher");
  ASSERT_TRUE(watcher.ready());
  // A game download runs, and this is the first run.
  RegisteredTestThread engine(kMiscThreadId);
  engine.Run([&] {
    context_.SetState(std::make_unique<FakeState>("download", kDownloadFilesStateId, kGameUpdateMode, &log_));
  });
  fs::create_directories("save");
  context_.windowFlags.firstRun = true;
  context_.windowFlags.firstCloseOptionsPending = true;
  ShowForm();
  ASSERT_TRUE(ui_test::PumpUntil(10000, [&] {
    TrayIcon* tray = TrayIcon::FromWindow(form_->GetHWND());
    return tray != nullptr && tray->CanHideToTray();
  }));

  // The close button asks first, over the window.
  ClickOn(*form_, L"btn_close");
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return ui_test::OnScreenForm<MsgBox>() != nullptr; }));
  MsgBox* box = ui_test::OnScreenForm<MsgBox>();
  EXPECT_EQ(dynamic_cast<ui::Label*>(box->FindControl(L"content"))->GetTextId(), L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
  EXPECT_FALSE(form_->IsWindowEnabled());
  Screenshot("main_form_close_confirm_" + std::to_string(scale()));
  ClickOn(*box, L"btn_yes");

  // Confirmed: then, once, what the close button is to do.
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return ui_test::OnScreenForm<OptionsBox>() != nullptr; }));
  OptionsBox* options = ui_test::OnScreenForm<OptionsBox>();
  Screenshot("main_form_shutdown_options_" + std::to_string(scale()));
  ClickOn(*options, L"0");  // to the tray
  ui_test::PumpFor(50);
  ClickOn(*options, L"btn_ok");
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return !form_->IsWindowVisible(); }));
  EXPECT_EQ(record_->destroyed, 0);
  EXPECT_TRUE(context_.GetSettings().closeToHide);
  EXPECT_NE(ReadFileForTest("save/EnvConfig.json").find("\"closeToHide\" : true"), std::string::npos);
  engine.Run([&] { context_.StopEngine(); });
}

// The download page while a game download runs, then paused: its figures
// fit their lines and the pause button keeps its place and size.
TEST_P(MainFormScreenTest, TheDownloadPageWithItsFiguresAndPaused) {
  RegisteredTestThread engine(kMiscThreadId);
  engine.Run([&] {
    context_.SetState(std::make_unique<FakeState>("download", kDownloadFilesStateId, kGameUpdateMode, &log_));
  });
  ShowForm();
  form_->SendMessage(kMsgRefresh);
  form_->SendMessage(kMsgDownloadProgress, int64_t{10} << 30, int64_t{3} << 30);
  form_->SendMessage(kMsgDownloadSpeed, 3725, 5 << 20);
  form_->ArrangeIfNeeded();
  ui::Control* control = form_->FindControl(L"btn_download_ctrl");
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(control->IsVisible());
  const ui::Rect running = control->GetPos();
  EXPECT_EQ(dynamic_cast<ui::Label*>(form_->FindControl(L"text_download_info"))->GetText(),
            L"Downloading game resources: 30.00% ( 3.00G/10.00G)");
  EXPECT_EQ(dynamic_cast<ui::Label*>(form_->FindControl(L"text_download_time"))->GetText(),
            L"Time remaining: 01:02:05");
  Screenshot("main_form_downloading_" + std::to_string(scale()));

  form_->SendMessage(kMsgDownloadPaused, 0, 1);
  form_->ArrangeIfNeeded();
  EXPECT_EQ(control->GetPos(), running);
  EXPECT_EQ(dynamic_cast<ui::Label*>(form_->FindControl(L"text_download_speed"))->GetText(),
            L"Download speed: 0.00KB/S");
  Screenshot("main_form_download_paused_" + std::to_string(scale()));
  engine.Run([&] { context_.StopEngine(); });
}

INSTANTIATE_TEST_SUITE_P(Scales, MainFormScreenTest, ::testing::Values(100, 150));

class MainFormGameClientTest : public MainFormScreenTest {
 protected:
  void SetUp() override {
    MainFormScreenTest::SetUp();
    const std::string gameFolder = scratch_.Path("Varnholt Game");
    fs::create_directories(gameFolder);
    // The game client of this test: the fake client as the game folder's
    // program.
    fs::copy_file(FakeGameClientPath(), gameFolder + "/ZELT.exe");
    gameProgram_ = gameFolder + "/ZELT.exe";
    context_.SetGamePath(os::Utf8ToWide(gameFolder));
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(scratch_.Path("game.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The fake game client registers with the main window and asks it all
  // its questions; returns what it was answered.
  std::vector<std::string> AskAll() {
    RegisteredTestThread engine(kMiscThreadId);
    TestChild client({gameProgram_, "--register", "--ask", "2526,2528,2530,2532", "--log", scratch_.Path("game.txt"),
                      "--exit-after", "30"});
    std::optional<std::string> ready = client.ReadLine(10000);
    EXPECT_TRUE(ready && ready->rfind("ready ", 0) == 0);
    const os::WindowHandle window = ready ? std::stoul(ready->substr(6)) : os::kNoWindow;
    EXPECT_TRUE(ui_test::PumpUntil(10000, [&] { return LogLines().size() >= 4; }));
    ui_test::PumpFor(100);
    const std::vector<os::WindowHandle> registered = context_.GetGameWindows();
    EXPECT_EQ(registered, (std::vector<os::WindowHandle>{window}));
    return LogLines();
  }

  std::string gameProgram_;
};

TEST_P(MainFormGameClientTest, TheGameClientIsRegisteredAndAnswered) {
  ShowForm();
  // The pre-download progress page shown, transferring, with its figures.
  form_->SendMessage(kMsgPreDownloadPage, 2, 1);
  MainComponents::TabPreDlcDownload* page = form_->ShownPreDownloadDownloadPage();
  ASSERT_NE(page, nullptr);
  page->status = 1;
  page->SetProgress(5000000000, 1234);
  page->remainingSeconds = 65;
  page->speed = 1048576;
  EXPECT_EQ(AskAll(), (std::vector<std::string>{"2527 0 3", "2529 5000000000 1234", "2531 65 1048576", "2532 0 0"}));
}

TEST_P(MainFormGameClientTest, ASkinWithoutThePreDownloadTabAnswersZeros) {
  ReplaceMainSkin(R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1340,750" caption="0,0,0,30"><Box bkcolor="main_bk"/></Window>)");
  ShowForm();
  EXPECT_EQ(form_->FindControl(L"tab_predlc"), nullptr);
  EXPECT_EQ(AskAll(), (std::vector<std::string>{"2527 0 0", "2529 0 0", "2531 0 0", "2532 0 0"}));
}

INSTANTIATE_TEST_SUITE_P(AtOneScale, MainFormGameClientTest, ::testing::Values(100));

}  // namespace
