// The settings window on a real X display (Xvfb, GTK) over the real main
// window, driven by XTest input: a language picked and confirmed is saved
// and the launcher's texts change to it; start with the desktop writes and
// removes the autostart entry; the repair is refused while the game holds
// its instance lock. Screenshots at 100 % and 150 %, in two languages.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_settings.h"
#include "core/window_messages.h"
#include "platform/os/wide_text.h"
#include "platform/ui/combo.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/rich_edit.h"
#include "platform/ui/window_host.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "testing/support/xvfb_dialog_fixture_for_tests.h"
#include "uikit_ext/uikit_hooks.h"
#include "windows/msg_box.h"
#include "windows/setting_form.h"

namespace {

namespace fs = std::filesystem;

class SettingFormScreenTest : public XvfbDialogFixture, public ::testing::WithParamInterface<int> {
 protected:
  SettingFormScreenTest()
      : XvfbDialogFixture(GetParam()),
        inside_(scratch_.path()),
        config_("XDG_CONFIG_HOME", scratch_.Path("config").c_str()),
        profile_("USERPROFILE", scratch_.Path("profile").c_str()) {
    fs::create_directories(scratch_.Path("save"));
  }

  void SetUp() override {
    XvfbDialogFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The language switch reloads the kit's skin and texts, as in the
    // launcher.
    InstallUiHooks();
    LauncherSettings settings = context_.GetSettings();
    settings.gamePath = os::Utf8ToWide(scratch_.Path("game"));
    context_.SetSettings(settings);
    // The real main window, over the fixture's plain one.
    main_ = new TestMainForm(context_, record_);
    ASSERT_TRUE(main_->Create(nullptr, L"Launcher"));
    const ui::Insets shadow = main_->GetShadowInsets();
    main_->MoveWindow(60 - shadow.left, 40 - shadow.top);
    main_->ShowWindow(true, true);
    ASSERT_TRUE(PumpUntil(5000, [this] { return main_->IsWindowFocused(); }));
  }

  // Opens the settings window with the main window's settings button.
  SettingForm* OpenSettings() {
    ClickOn(*main_, L"btn_settings");
    EXPECT_TRUE(PumpUntil(5000, [this] { return OnScreen<SettingForm>() != nullptr; })) << Describe<SettingForm>();
    SettingForm* form = OnScreen<SettingForm>();
    if (form != nullptr) form->ArrangeIfNeeded();
    return form;
  }
  // Scrolls the page list until the control is in view, then clicks it.
  void ClickInPages(SettingForm& form, const wchar_t* name) {
    form.ArrangeIfNeeded();
    auto* pages = dynamic_cast<ui::ScrollableBox*>(form.FindControl(L"setting_pages"));
    pages->EnsureVisible(form.FindControl(name)->GetPos());
    PumpFor(50);
    ClickOn(form, name);
  }
  static std::wstring TextOf(ui::Window* window, const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(window->FindControl(name));
    return label != nullptr ? label->GetText() : L"<missing>";
  }
  bool Closed() { return PumpUntil(5000, [this] { return OnScreen<SettingForm>() == nullptr && main_->IsWindowEnabled(); }); }
  std::string Tag(const std::string& what) const { return "settings_" + what + "_" + std::to_string(GetParam()); }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedEnvironmentVariable config_;
  ScopedEnvironmentVariable profile_;
  PrivateRuntimeFolder runtime_;
  ScopedEngineHooks hooks_;
  std::shared_ptr<MainFormRecord> record_ = std::make_shared<MainFormRecord>();
  TestMainForm* main_ = nullptr;
};

// Deutsch picked in the list and confirmed: saved in "EnvConfig.json", and
// once the window is gone the launcher speaks German.
TEST_P(SettingFormScreenTest, ALanguagePickedAndConfirmedIsSavedAndTakesEffect) {
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(main_->IsWindowEnabled());
  Screenshot(Tag("general_en"));
  ClickOn(*form, L"2");  // the version tab
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->currentPage() == 2; }));
  Screenshot(Tag("version_en"));
  ClickOn(*form, L"0");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->currentPage() == 0; }));

  auto* combo = dynamic_cast<ui::Combo*>(form->FindControl(L"combo_set_language"));
  ASSERT_NE(combo, nullptr);
  ClickOn(*form, L"combo_set_language");
  ASSERT_TRUE(PumpUntil(2000, [&] { return combo->IsDropped(); }));
  Screenshot(Tag("languages_en"));
  // The item of "de", third in the list (the drop-down is not in the
  // window's tree).
  ui::Control* german = combo->GetListBox()->GetItemAt(2);
  ASSERT_EQ(german->GetName(), L"15");
  const ui::Rect item = german->GetPos();
  const ui::Rect window = form->GetWindowRect();
  MoveTo(ui::Point{window.left + (item.left + item.right) / 2, window.top + (item.top + item.bottom) / 2});
  PumpFor(30);
  XTestFakeButtonEvent(x_->get(), 1, True, CurrentTime);
  XTestFakeButtonEvent(x_->get(), 1, False, CurrentTime);
  XFlush(x_->get());
  ASSERT_TRUE(PumpUntil(2000, [&] { return !combo->IsDropped(); }));
  EXPECT_EQ(combo->GetText(), L"Deutsch");
  ClickOn(*form, L"btn_confirm");
  ASSERT_TRUE(Closed());

  LauncherSettings saved;
  ASSERT_TRUE(LoadEnvConfig("save", &saved));
  EXPECT_EQ(saved.languageType, 15);
  // No game is installed here: the start button offers the download.
  ASSERT_TRUE(PumpUntil(5000, [this] { return TextOf(main_, L"btn_game") == L"HERUNTERLADEN"; }))
      << os::WideToUtf8(TextOf(main_, L"btn_game"));
  EXPECT_FALSE(context_.windowFlags.languageChanged.load());

  // Open again: the window speaks German too.
  form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TextOf(form, L"wnd_title"), L"EINSTELLUNGEN");
  EXPECT_EQ(dynamic_cast<ui::Combo*>(form->FindControl(L"combo_set_language"))->GetText(), L"Deutsch");
  Screenshot(Tag("general_de"));
  ClickOn(*form, L"1");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->currentPage() == 1; }));
  Screenshot(Tag("resources_de"));
  ClickOn(*form, L"2");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->currentPage() == 2; }));
  Screenshot(Tag("version_de"));
  PressKey(XK_Escape);
  ASSERT_TRUE(Closed());
}

// The start with the desktop: the check box and Enter write the autostart
// entry, the same again removes it.
TEST_P(SettingFormScreenTest, StartWithTheDesktopWritesAndRemovesTheAutostartEntry) {
  const fs::path entry = scratch_.Path("config/autostart/VHTLauncher.desktop");
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ClickInPages(*form, L"checkbox_start");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->editedSettings().automaticStart; }));
  EXPECT_FALSE(fs::exists(entry));  // not before the confirm
  PressKey(XK_Return);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_NE(ReadFileForTest(entry.string()).find("Exec="), std::string::npos);
  EXPECT_TRUE(context_.GetSettings().automaticStart);

  form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ClickInPages(*form, L"checkbox_start");
  ASSERT_TRUE(PumpUntil(2000, [&] { return !form->editedSettings().automaticStart; }));
  ClickOn(*form, L"btn_confirm");
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(context_.GetSettings().automaticStart);
}

// A text pasted into the speed box from the desktop's clipboard keeps its
// digits; leaving the box commits the limit.
TEST_P(SettingFormScreenTest, APastedSpeedKeepsItsDigits) {
  LauncherSettings settings = context_.GetSettings();
  settings.downloadLimit = true;
  context_.SetSettings(settings);
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ui::GetHostPlatform().SetClipboardText(L"12ab");
  ClickInPages(*form, L"text_speed");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->GetFocusControl() == form->FindControl(L"text_speed"); }));
  PressKey(XK_a, XK_Control_L);
  PressKey(XK_v, XK_Control_L);
  auto* edit = dynamic_cast<ui::RichEdit*>(form->FindControl(L"text_speed"));
  ASSERT_TRUE(PumpUntil(2000, [&] { return edit->GetText() == L"12"; })) << os::WideToUtf8(edit->GetText());
  Screenshot(Tag("pasted_en"));
  ClickInPages(*form, L"option_on");
  ASSERT_TRUE(PumpUntil(2000, [&] { return edit->GetText() == L"100"; })) << os::WideToUtf8(edit->GetText());
  EXPECT_EQ(form->editedSettings().downloadSpeed, 100);
  PressKey(XK_Return);
  ASSERT_TRUE(Closed());
  EXPECT_EQ(context_.GetSettings().downloadSpeed, 100);
}

// While the fake game client holds the game's instance lock, the repair
// says so and removes nothing.
TEST_P(SettingFormScreenTest, TheRepairIsRefusedWhileTheGameRuns) {
  ASSERT_TRUE(fs::exists(FakeGameClientPath())) << "build the fake_game_client target";
  WriteFileForTest(scratch_.Path("game/ZELT.exe"), "game");
  WriteFileForTest(scratch_.Path("game/version_map.txt"), R"({"version": "10077_1_1", "list": {}})");
  TestChild game({FakeGameClientPath(), "--hold-mutex", "--exit-after", "60"});
  const std::optional<std::string> ready = game.ReadLine(15000);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);

  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ClickOn(*form, L"1");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->currentPage() == 1; }));
  Screenshot(Tag("resources_en"));
  ClickInPages(*form, L"btn_repair_game");
  ASSERT_TRUE(PumpUntil(5000, [this] { return OnScreen<MsgBox>() != nullptr; })) << Describe<MsgBox>();
  MsgBox* box = OnScreen<MsgBox>();
  EXPECT_EQ(box->GetOwner(), form);
  EXPECT_EQ(TextOf(box, L"content"), L"The game is running. Please close the game before repairing it.");
  Screenshot(Tag("repair_refused_en"));
  EXPECT_TRUE(fs::exists(scratch_.Path("game/version_map.txt")));
  ClickOn(*box, L"btn_yes");
  ASSERT_TRUE(PumpUntil(5000, [&] { return OnScreen<SettingForm>() == form; }));
  EXPECT_TRUE(fs::exists(scratch_.Path("game/version_map.txt")));
  PressKey(XK_Escape);
  ASSERT_TRUE(Closed());
}

// With the running game's window found, the repair brings it to the front,
// closes the settings window and hides the launcher; nothing is removed.
TEST_P(SettingFormScreenTest, TheRepairWhileTheGameRunsBringsTheGameForward) {
  ASSERT_TRUE(fs::exists(FakeGameClientPath())) << "build the fake_game_client target";
  fs::create_directories(scratch_.Path("game"));
  fs::copy_file(FakeGameClientPath(), scratch_.Path("game/ZELT.exe"));
  WriteFileForTest(scratch_.Path("game/version_map.txt"), R"({"version": "10077_1_1", "list": {}})");
  TestChild game({scratch_.Path("game/ZELT.exe"), "--property", "--hold-mutex", "--exit-after", "60"});
  const std::optional<std::string> ready = game.ReadLine(15000);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);

  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ClickOn(*form, L"1");
  ASSERT_TRUE(PumpUntil(2000, [&] { return form->currentPage() == 1; }));
  ClickInPages(*form, L"btn_repair_game");
  ASSERT_TRUE(PumpUntil(5000, [this] { return OnScreen<SettingForm>() == nullptr; }));
  // The launcher steps aside: the main window handles its hide message
  // (minimised where the desktop shows no tray).
  ASSERT_TRUE(PumpUntil(5000, [this] {
    return std::find(record_->handled.begin(), record_->handled.end(), kMsgHideWindow) != record_->handled.end();
  }));
  EXPECT_EQ(OnScreen<MsgBox>(), nullptr);
  EXPECT_TRUE(fs::exists(scratch_.Path("game/version_map.txt")));
}

INSTANTIATE_TEST_SUITE_P(Scales, SettingFormScreenTest, ::testing::Values(100, 150));

}  // namespace
