// The main window's asset pages and its start button without a display:
// the pages built into `tab_assets`, the button and the page following the
// engine's state, the download and check figures, the texts of a hostile
// language file, the pause button's size at every scale, and what a click
// on the start button or the install page sets going.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/progress.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_startup.h"
#include "windows/start_button_rules.h"
#include "windows/tab_asset_check.h"
#include "windows/tab_asset_download.h"
#include "windows/tab_asset_setup.h"

namespace {

// Shifted as a 64-bit value, so that 10 * kGiB (10737418240) does not overflow an int.
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Base of the page tests. It replaces the process-wide free-space hooks, so a test sets the
// measured space through free_ and finds the boxes meant for the player in boxes_. Tests then
// build a form, put the engine into a state, send the window a message and read the controls back.
// The hooks hold a pointer to the fixture, so they must not outlive it.
class AssetPagesTest : public MainFormFixture {
 protected:
  AssetPagesTest() : savedFreeSpace_(GetFreeSpaceHooks()) {
    // Answers for any path and reads free_ at the time of the call, so a test can change the space
    // between two clicks.
    GetFreeSpaceHooks().measure = [this](const std::wstring&, uint64_t* available) {
      *available = free_;
      return true;
    };
    GetFreeSpaceHooks().askPlayer = [this](FreeSpaceBox box) { boxes_.push_back(box.contentId); };
    // The path lies in the scratch folder and is not created here, so a test starts with no game
    // installed and can check whether the folder appears.
    context_.SetGamePath(os::Utf8ToWide(scratch_.Path("games/Varnholt Game")));
  }
  ~AssetPagesTest() override {
    // The hooks and the pause flag live in global objects; left as they are, they would reach into
    // the next test.
    GetFreeSpaceHooks() = savedFreeSpace_;
    DownloadManager::Instance().paused = false;
  }

  ui::TabBox* Tabs(MainForm* form) { return dynamic_cast<ui::TabBox*>(form->FindControl(L"tab_assets")); }
  ui::Button* StartButton(MainForm* form) { return dynamic_cast<ui::Button*>(form->FindControl(L"btn_game")); }
  template <typename Page>
  Page* PageAt(MainForm* form, int index) {
    // Yields null when the page at the index is of another type, which is how the tests check the
    // order of the pages. The tab box itself must exist.
    return dynamic_cast<Page*>(Tabs(form)->GetItemAt(static_cast<size_t>(index)));
  }
  std::wstring Text(ui::Control* page, const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(page->FindControl(name));
    // A missing label gives a text that no test expects, so the comparison fails with a clear
    // message instead of a null pointer being used.
    return label != nullptr ? label->GetText() : L"<missing>";
  }
  double Bar(ui::Control* page) {
    auto* bar = dynamic_cast<ui::Progress*>(page->FindControl(L"progress"));
    return bar != nullptr ? bar->GetValue() : -1;
  }

  // The modes of the prepare states the restarts make, in order.
  const std::vector<UpdateMode>& RecordPrepareStates() {
    // The factory runs when a restart makes its prepare state. The caller gets a reference to the
    // list, not a copy, so modes added later show up in it.
    hooks_.hooks().makePrepareState = [this](UpdateMode mode) {
      madePrepareStates_.push_back(mode);
      return std::make_unique<FakeState>("prepare", kPrepareStateId, mode, &log_);
    };
    return madePrepareStates_;
  }

  const FreeSpaceHooks savedFreeSpace_;
  std::vector<UpdateMode> madePrepareStates_;
  uint64_t free_ = 10 * kGiB;
  std::vector<std::string> boxes_;
};

TEST_F(AssetPagesTest, FourPagesAndAButtonThatWaitsForTheEngine) {
  MainForm* form = MakeForm();
  ui::TabBox* tabs = Tabs(form);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->GetCount(), 4u);
  // typeid asks for exactly this class; a dynamic_cast would also accept a class derived from it.
  EXPECT_EQ(typeid(*tabs->GetItemAt(0)), typeid(MainComponents::TabAsset));
  EXPECT_NE(PageAt<MainComponents::TabAssetSetup>(form, 1), nullptr);
  EXPECT_NE(PageAt<MainComponents::TabAssetDownload>(form, 2), nullptr);
  EXPECT_NE(PageAt<MainComponents::TabAssetCheck>(form, 3), nullptr);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_EQ(StartButton(form)->GetTextId(), L"STRING_START_GAME");
  EXPECT_FALSE(StartButton(form)->IsEnabled());

  // Nothing installed, no state yet: the install page with the game folder.
  form->SendMessage(kMsgRefresh);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(StartButton(form)->GetTextId(), L"STRING_GET_GAME");
  EXPECT_EQ(StartButton(form)->GetText(), L"DOWNLOAD");
  EXPECT_TRUE(StartButton(form)->IsEnabled());
  EXPECT_EQ(Text(tabs->GetItemAt(1), L"text_set_path"), context_.GetGamePath());
  EXPECT_EQ(Text(tabs->GetItemAt(1), L"text_title"), L"Change Installation Path");
}

TEST_F(AssetPagesTest, TheButtonAndThePageFollowTheState) {
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  struct Case {
    StateId id;
    UpdateMode mode;
    bool paused;
    int page;
    const wchar_t* textId;
  };
  const Case cases[] = {
      {kPrepareStateId, kGameUpdateMode, false, kAssetPageCheck, L"STRING_START_GAME"},
      {kDownloadFilesStateId, kGameUpdateMode, false, kAssetPageDownload, L"STRING_START_GAME"},
      {kDownloadFilesStateId, kGameUpdateMode, true, kAssetPageDownload, L"STRING_DLC_PAUSED"},
      {kCheckVersionStateId, kLauncherUpdateMode, false, kAssetPageCheck, L"STRING_DLC_PAUSED"},  // kept
      {kEnterGameStateId, kGameUpdateMode, false, kAssetPageSetup, L"STRING_GET_GAME"},
  };
  // The rows share one form and their order matters: the fourth expects the paused text left by
  // the third, although paused is false by then.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetCurrentState(engine, c.id, c.mode);
    // The flag is set before the message because the button's text is chosen while the message is
    // handled.
    DownloadManager::Instance().paused = c.paused;
    form->SendMessage(kMsgRefreshStartButton);
    EXPECT_EQ(Tabs(form)->GetCurSel(), c.page);
    EXPECT_EQ(StartButton(form)->GetTextId(), c.textId);
    EXPECT_EQ(StartButton(form)->IsEnabled(), c.id == kEnterGameStateId);
  }
  // The download page's refresh: the waiting text until figures come.
  SetCurrentState(engine, kDownloadFilesStateId, kGameUpdateMode);
  DownloadManager::Instance().paused = false;
  form->SendMessage(kMsgRefresh);
  auto* page = PageAt<MainComponents::TabAssetDownload>(form, kAssetPageDownload);
  EXPECT_EQ(Text(page, L"text_download_time"), L"Resources loading, please wait...");
  EXPECT_EQ(Text(page, L"text_download_info"), L" ");
}

TEST_F(AssetPagesTest, DownloadAndCheckFigures) {
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  SetCurrentState(engine, kDownloadFilesStateId, kGameUpdateMode);
  form->SendMessage(kMsgRefresh);
  auto* page = PageAt<MainComponents::TabAssetDownload>(form, kAssetPageDownload);
  ASSERT_EQ(Tabs(form)->GetCurSel(), kAssetPageDownload);

  // The total comes first, then the bytes done: 1048576 of 4194304 is 25.00 percent.
  form->SendMessage(kMsgDownloadProgress, int64_t{4} << 20, int64_t{1} << 20);
  EXPECT_EQ(Text(page, L"text_download_info"), L"Downloading game resources: 25.00% ( 1.00M/ 4.00M)");
  EXPECT_EQ(Bar(page), 25.0);
  // Seconds left, then bytes per second: 3725 is 1 hour, 2 minutes and 5 seconds, and 2048 is
  // 2.00KB.
  form->SendMessage(kMsgDownloadSpeed, 3725, 2048);
  EXPECT_EQ(Text(page, L"text_download_speed"), L"Download speed:  2.00KB/S");
  EXPECT_EQ(Text(page, L"text_download_time"), L"Time remaining: 01:02:05");
  // No total: the line stays, the bar shows 100.
  form->SendMessage(kMsgDownloadProgress, 0, 0);
  EXPECT_EQ(Text(page, L"text_download_info"), L"Downloading game resources: 25.00% ( 1.00M/ 4.00M)");
  EXPECT_EQ(Bar(page), 100.0);

  // Turkish puts the percent sign first; the launcher's own pass has its
  // own text.
  LauncherSettings settings = context_.GetSettings();
  settings.languageType = 10;
  // The next figures already use the new language on the same form, so the setting is read when
  // the message is handled, not when the page is built.
  context_.SetSettings(settings);
  form->SendMessage(kMsgDownloadProgress, int64_t{4} << 20, int64_t{2} << 20);
  EXPECT_EQ(Text(page, L"text_download_info"), L"Downloading game resources: %50.00 ( 2.00M/ 4.00M)");
  settings.languageType = 0;
  context_.SetSettings(settings);
  // The page is the same, but the text follows the mode of the current state: 3 of 4 MiB are shown
  // as a launcher update.
  SetCurrentState(engine, kDownloadFilesStateId, kLauncherUpdateMode);
  form->SendMessage(kMsgDownloadProgress, int64_t{4} << 20, int64_t{3} << 20);
  EXPECT_EQ(Text(page, L"text_download_info"), L"Update Launcher: 75.00% ( 3.00M/ 4.00M)");

  // The apply step's percentage on the download page hides the button.
  form->SendMessage(kMsgCheckProgress, 0, 60);
  EXPECT_EQ(Bar(page), 60.0);
  EXPECT_FALSE(page->FindControl(L"btn_download_ctrl")->IsVisible());

  // The check page counts files.
  SetCurrentState(engine, kPrepareStateId, kGameUpdateMode);
  form->SendMessage(kMsgRefresh);
  auto* check = PageAt<MainComponents::TabAssetCheck>(form, kAssetPageCheck);
  ASSERT_EQ(Tabs(form)->GetCurSel(), kAssetPageCheck);
  // The count is packed into one number: the upper 16 bits hold the total 3, the lower 16 the
  // current file 1. The last argument is the percentage for the bar.
  form->SendMessage(kMsgCheckProgress, 0x00030001, 40);
  EXPECT_EQ(Text(check, L"text_check_asset"), L"(1/3)");
  EXPECT_EQ(Bar(check), 40.0);
  // A packed count of 0 clears the text, so no "(0/0)" appears, while the bar still moves.
  form->SendMessage(kMsgCheckProgress, 0, 90);
  EXPECT_EQ(Text(check, L"text_check_asset"), L"");
  EXPECT_EQ(Bar(check), 90.0);
}

// Language files are outside input: printf directives in their download
// texts are shown as written and never read or write memory.
TEST_F(AssetPagesTest, AHostileLanguageFileIsShownLiterally) {
  ASSERT_TRUE(StringTable::Instance().LoadFromMemory(
      "STRING_DOWNLOAD_ASSET = %n%n %s%s%s\n"
      "STRING_DOWNLOAD_LAUNCHER = %n\n"
      "STRING_DOWNLOAD_SPEED = %d%d%d %ls %x\n"
      "STRING_DOWNLOAD_TIME = %s %s %s %n %p\n"));
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  SetCurrentState(engine, kDownloadFilesStateId, kGameUpdateMode);
  form->SendMessage(kMsgRefresh);
  auto* page = PageAt<MainComponents::TabAssetDownload>(form, kAssetPageDownload);
  form->SendMessage(kMsgDownloadProgress, 1000, 500);
  form->SendMessage(kMsgDownloadSpeed, 61, 1 << 20);
  EXPECT_EQ(Text(page, L"text_download_info"), L"%n%n 50.00% ( 0.49KB/ 0.98KB)");
  EXPECT_EQ(Text(page, L"text_download_speed"), L"%d%d%d  1.00M %x");
  // The time has one value, 61 seconds; the two further %s become nothing and leave their spaces,
  // three in a row.
  EXPECT_EQ(Text(page, L"text_download_time"), L"00:01:01   %n %p");
  form->SendMessage(kMsgDownloadPaused, 0, 1);
  EXPECT_EQ(Text(page, L"text_download_speed"), L"%d%d%d 0.00KB %x");
}

class PauseButtonScaleTest : public AssetPagesTest, public ::testing::WithParamInterface<int> {};

// The pause and continue button keeps the size it had before the first
// toggle, at every display scale.
TEST_P(PauseButtonScaleTest, SetPausedKeepsTheButtonsSize) {
  // Set before the skin is reloaded and the form is made, so that both are built at this scale.
  ui::SetDpiScale(GetParam());
  ReloadSkinAndLanguage(L"", {});
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  SetCurrentState(engine, kDownloadFilesStateId, kGameUpdateMode);
  form->SendMessage(kMsgRefresh);
  auto* page = PageAt<MainComponents::TabAssetDownload>(form, kAssetPageDownload);
  auto* button = dynamic_cast<ui::Button*>(page->FindControl(L"btn_download_ctrl"));
  ASSERT_NE(button, nullptr);
  // The layout has to run before the position is read, here and after each toggle, or a changed
  // size would not show.
  form->ArrangeIfNeeded();
  const ui::Rect before = button->GetPos();
  EXPECT_EQ(before.width(), ui::ScaleValue(32));
  EXPECT_EQ(before.height(), ui::ScaleValue(32));
  // Three rounds also catch a size that is right at first but drifts with repeated toggles.
  for (int i = 0; i < 3; ++i) {
    form->SendMessage(kMsgDownloadPaused, 0, 1);
    form->ArrangeIfNeeded();
    EXPECT_EQ(button->GetPos(), before) << "paused " << i;
    // The image name proves that the toggle took effect: while paused the button offers to
    // continue.
    EXPECT_NE(button->GetStateImage(ui::ControlState::kNormal).find(L"continue"), std::wstring::npos);
    form->SendMessage(kMsgDownloadPaused, 0, 0);
    form->ArrangeIfNeeded();
    EXPECT_EQ(button->GetPos(), before) << "resumed " << i;
    EXPECT_NE(button->GetStateImage(ui::ControlState::kNormal).find(L"pause"), std::wstring::npos);
  }
  // The scale is global, so it goes back to 100 for the tests that follow.
  ui::SetDpiScale(100);
}

INSTANTIATE_TEST_SUITE_P(Scales, PauseButtonScaleTest, ::testing::Values(100, 125, 150));

TEST_F(AssetPagesTest, ThePauseButtonTogglesOnThreadOne) {
  int toggles = 0;
  hooks_.hooks().downloadManagerTogglePause = [&] { ++toggles; };
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  SetCurrentState(engine, kDownloadFilesStateId, kGameUpdateMode);
  form->SendMessage(kMsgRefresh);
  auto* page = PageAt<MainComponents::TabAssetDownload>(form, kAssetPageDownload);
  ui::Control* button = page->FindControl(L"btn_download_ctrl");
  form->ArrangeIfNeeded();
  ui::SendClick(*form, ui_test::CenterOf(button));
  EXPECT_FALSE(button->IsEnabled());  // until the toggle's kMsgDownloadPaused
  // The empty run lets work queued for the engine's thread finish before the counter is read.
  engine.Run([] {});
  EXPECT_EQ(toggles, 1);
  form->SendMessage(kMsgDownloadPaused, 0, 1);
  EXPECT_TRUE(button->IsEnabled());
}

// The start button's click: a fresh download with enough space makes the
// game folder and starts a game update that enters the game; a short drive
// starts nothing.
TEST_F(AssetPagesTest, TheDownloadClickChecksTheSpaceThenStartsTheUpdate) {
  const std::vector<UpdateMode>& made = RecordPrepareStates();
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  form->SendMessage(kMsgRefresh);
  ui::Button* button = StartButton(form);
  ASSERT_EQ(button->GetTextId(), L"STRING_GET_GAME");
  form->ArrangeIfNeeded();

  // 3 GiB is too little here and 10 GiB is enough. The space is measured again at each click, so
  // raising free_ is all the second click needs.
  free_ = 3 * kGiB;
  ui::SendClick(*form, ui_test::CenterOf(button));
  engine.Run([] {});
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(std::filesystem::exists(os::WideToUtf8(context_.GetGamePath())));
  EXPECT_EQ(boxes_.size(), 1u);

  free_ = 10 * kGiB;
  ui::SendClick(*form, ui_test::CenterOf(button));
  engine.Run([] {});
  EXPECT_EQ(made, (std::vector<UpdateMode>{kGameUpdateMode}));
  EXPECT_TRUE(context_.autoEnterGame);
  EXPECT_TRUE(std::filesystem::is_directory(os::WideToUtf8(context_.GetGamePath())));
}

// The install page's confirmation installs without entering the game.
TEST_F(AssetPagesTest, TheInstallConfirmationDoesNotEnterTheGame) {
  const std::vector<UpdateMode>& made = RecordPrepareStates();
  MainForm* form = MakeForm();
  RegisteredTestThread engine(kMiscThreadId);
  auto* setup = PageAt<MainComponents::TabAssetSetup>(form, kAssetPageSetup);
  // Starts as true so that the false at the end must come from the confirmation, not from a
  // default.
  context_.autoEnterGame = true;
  // 0 means closed without confirming, 1 confirmed; the 0 comes first to show that it starts
  // nothing.
  setup->OnSetupPathClosed(0);
  engine.Run([] {});
  EXPECT_TRUE(made.empty());
  setup->OnSetupPathClosed(1);
  engine.Run([] {});
  EXPECT_EQ(made, (std::vector<UpdateMode>{kGameUpdateMode}));
  EXPECT_FALSE(context_.autoEnterGame);
  EXPECT_TRUE(std::filesystem::is_directory(os::WideToUtf8(context_.GetGamePath())));
}

}  // namespace
