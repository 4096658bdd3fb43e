/*
 * Drives the settings window with simulated clicks, keys and text, and checks where a choice ends
 * up: the form's edited settings, the launcher context, or the saved EnvConfig.json. A test seeds
 * the context, opens the form over the fixture's owner window, acts on named controls and runs the
 * loop until idle before it reads the answer a close delivers. An answer of 1 means confirmed, 0
 * means closed any other way. Files, environment variables and the current directory all lie in a
 * scratch folder, so the tests leave the user's own settings alone.
 */
#include "windows/setting_form.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_settings.h"
#include "core/version_triple.h"
#include "platform/os/named_lock.h"
#include "platform/os/wide_text.h"
#include "platform/ui/button.h"
#include "platform/ui/combo.h"
#include "platform/ui/event.h"
#include "platform/ui/list_box.h"
#include "platform/ui/rich_edit.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "windows/folder_dialog.h"
#include "windows/msg_box.h"
#include "windows/tab_page_resource.h"

namespace {

namespace fs = std::filesystem;

// The tests share one context per fixture, so a test that opens the form several times sees what
// an earlier round confirmed, and clears answers_ itself where it expects one round's answers.
class SettingFormTest : public DialogFixture {
 protected:
  // The two variables are redirected before any form opens, because turning the autostart on
  // writes below XDG_CONFIG_HOME.
  SettingFormTest()
      : inside_(scratch_.path()),
        config_("XDG_CONFIG_HOME", scratch_.Path("config").c_str()),
        profile_("USERPROFILE", scratch_.Path("profile").c_str()) {
    // Saved() and the launcher use the relative folder "save", which resolves here because inside_
    // has made the scratch folder current.
    fs::create_directories(scratch_.Path("save"));
    LauncherSettings settings = context_.GetSettings();
    // Only the path is set; the folder is not created here. Tests that need a game client or a
    // version file in it write them first.
    settings.gamePath = os::Utf8ToWide(scratch_.Path("game"));
    context_.SetSettings(settings);
  }

  // ModalForm::Open takes ownership of the form, so the pointer returned here is looked up
  // afterwards and is good only until the window closes. It is null when no form opened. A
  // function that returns a value cannot use ASSERT, so each caller asserts on the pointer itself.
  SettingForm* Open() {
    EXPECT_TRUE(ModalForm::Open(std::make_unique<SettingForm>(context_), owner_.get(),
                                answers_.Callback(owner_.get(), L"SettingForm")));
    SettingForm* form = OpenForm<SettingForm>();
    // Clicks are aimed at control positions, which exist only after a layout.
    if (form != nullptr) form->ArrangeIfNeeded();
    return form;
  }
  // Changes a copy of the current settings and puts it back, so fields the edit does not touch,
  // such as the game path, survive. The tests call it before Open, since the form works on its own
  // edited settings.
  void EditSettings(const std::function<void(LauncherSettings&)>& edit) {
    LauncherSettings settings = context_.GetSettings();
    edit(settings);
    context_.SetSettings(settings);
  }

  // The result is null both when no control has the name and when it is of another type, so a
  // wrong template argument looks like a missing control.
  template <typename Control>
  static Control* Find(SettingForm* form, const wchar_t* name) {
    return dynamic_cast<Control*>(form->FindControl(name));
  }
  static ui::ListBox* Pages(SettingForm* form) { return Find<ui::ListBox>(form, L"setting_pages"); }
  // Scrolls the page list until the control is in view.
  static void Reveal(SettingForm* form, const wchar_t* name) {
    // The position read next must be current, and the second layout after the scroll moves the
    // controls to where the click will look for them.
    form->ArrangeIfNeeded();
    // The cast picks the ScrollableBox version, which takes the control's rectangle; elsewhere in
    // these tests EnsureVisible is given an item index.
    static_cast<ui::ScrollableBox*>(Pages(form))->EnsureVisible(form->FindControl(name)->GetPos());
    form->ArrangeIfNeeded();
  }
  // For controls that lie on the pages and may be scrolled out of view. The tabs and the Confirm,
  // Cancel and close buttons are clicked with plain Click.
  static void ClickIn(SettingForm* form, const wchar_t* name) {
    Reveal(form, name);
    Click(form, name);
  }
  // Clicks into the edit box, selects its text and types over it.
  static void TypeInto(SettingForm* form, const wchar_t* name, const std::wstring& text) {
    ClickIn(form, name);
    // Ctrl+A selects the old number so that the first character typed replaces it. An empty text
    // types nothing and leaves the old number selected.
    ui::SendKey(*form, ui::kKeyA, ui::kModControl);
    ui::SendText(*form, text);
  }
  static std::wstring EditText(SettingForm* form, const wchar_t* name) {
    return Find<ui::RichEdit>(form, name)->GetText();
  }
  // The tabs marked: for each tab, whether it is selected and its label
  // enabled.
  static std::vector<std::pair<bool, bool>> Tabs(SettingForm* form) {
    // A marked tab has its label disabled, so the two values are expected to be opposite: {true,
    // false} is the marked tab, {false, true} any other.
    std::vector<std::pair<bool, bool>> tabs;
    auto* list = Find<ui::ListBox>(form, L"setting_btns");
    for (size_t i = 0; i < list->GetCount(); ++i) {
      auto* tab = dynamic_cast<ui::ListContainerElement*>(list->GetItemAt(i));
      tabs.emplace_back(tab->IsSelected(), tab->FindControl(L"tab_name")->IsEnabled());
    }
    return tabs;
  }
  // What "EnvConfig.json" holds now.
  LauncherSettings Saved() {
    // A failed load is reported but does not stop the test; the caller then compares whatever
    // LoadEnvConfig left in the struct.
    LauncherSettings saved;
    EXPECT_TRUE(LoadEnvConfig("save", &saved));
    return saved;
  }

  // Members are built in this order and destroyed in reverse: the folder must exist before the
  // guards below take paths from it, and must outlive them.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedEnvironmentVariable config_;
  ScopedEnvironmentVariable profile_;
  PrivateRuntimeFolder runtime_;
  // Gathers one entry per closed form. Entries add up over several openings until got is cleared.
  Answers answers_;
};

// The window as it opens: the tabs in the language of the moment, the three
// pages named by their index, the first tab marked, and the general page
// showing the settings.
TEST_F(SettingFormTest, OpensWithTheTabsAndTheSettingsShown) {
  // One limit is on and the other off, so that both an enabled and a disabled speed box are
  // checked below.
  EditSettings([](LauncherSettings& s) {
    s.languageType = 13;
    s.closeToHide = true;
    s.autoUpdate = false;
    s.downloadLimit = true;
    s.downloadSpeed = 2048;
    s.predlcLimit = false;
    s.predlcSpeed = 300;
    s.automaticStart = true;
  });
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetWindowName(), L"SettingForm");
  EXPECT_EQ(form->GetOwner(), owner_.get());
  // The form is modal: its owner takes no input until the form closes.
  EXPECT_FALSE(owner_->IsWindowEnabled());
  EXPECT_EQ(TextOf(form, L"wnd_title"), L"SETTINGS");

  auto* tabs = Find<ui::ListBox>(form, L"setting_btns");
  ASSERT_EQ(tabs->GetCount(), 3u);
  // The texts are English although languageType is 13, so seeding the number alone does not switch
  // the language of the window.
  const wchar_t* tabTexts[] = {L"General Settings", L"Game Resources", L"Version Info"};
  for (size_t i = 0; i < 3; ++i) {
    // The tab test clicks its tabs by these index names.
    EXPECT_EQ(tabs->GetItemAt(i)->GetName(), std::to_wstring(i));
    auto* name = dynamic_cast<ui::Label*>(tabs->GetItemAt(i)->FindControl(L"tab_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), tabTexts[i]);
    EXPECT_TRUE(name->GetTextId().empty());  // fixed text, not an id
  }
  EXPECT_EQ(Tabs(form), (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, true}}));
  EXPECT_EQ(form->currentPage(), 0);
  ASSERT_EQ(form->pages().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(form->pages()[i]->GetName(), std::to_wstring(i));
  EXPECT_EQ(Pages(form)->GetCurSel(), 0);
  // With the keyboard on, arrow keys could move the list's selection and scroll the pages.
  EXPECT_FALSE(Pages(form)->IsKeyboardEnabled());

  // The language list: 17 languages in their order, Arabic selected.
  auto* combo = Find<ui::Combo>(form, L"combo_set_language");
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(form->FindControl(L"vbox_set_language")->IsVisible());
  ASSERT_EQ(combo->GetItemCount(), 17u);
  // Items are named by language index, not by position: the third entry of kLanguageListOrder is
  // 15, so item 2 is named "15". Arabic, index 13, stands at position 15.
  EXPECT_EQ(combo->GetListBox()->GetItemAt(0)->GetName(), L"0");
  EXPECT_EQ(combo->GetListBox()->GetItemAt(2)->GetName(), L"15");
  EXPECT_EQ(combo->GetListBox()->GetItemAt(16)->GetName(), L"16");
  EXPECT_EQ(combo->GetText(), L"العربية");

  EXPECT_TRUE(Find<ui::CheckBox>(form, L"checkbox_start")->IsSelected());
  EXPECT_TRUE(Find<ui::Option>(form, L"option_trayicon")->IsSelected());
  EXPECT_FALSE(Find<ui::Option>(form, L"option_exit")->IsSelected());
  EXPECT_FALSE(Find<ui::Option>(form, L"option_on")->IsSelected());
  EXPECT_TRUE(Find<ui::Option>(form, L"option_off")->IsSelected());
  EXPECT_TRUE(Find<ui::Option>(form, L"option_limit_speed")->IsSelected());
  EXPECT_EQ(EditText(form, L"text_speed"), L"2048");
  EXPECT_TRUE(form->FindControl(L"text_speed")->IsEnabled());
  EXPECT_TRUE(Find<ui::Option>(form, L"predlc_option_nolimit_speed")->IsSelected());
  EXPECT_EQ(EditText(form, L"predlc_text_speed"), L"300");
  // The number stays visible while its limit is off; only typing is barred.
  EXPECT_FALSE(form->FindControl(L"predlc_text_speed")->IsEnabled());

  EXPECT_EQ(TextOf(form, L"text_game_path"), os::Utf8ToWide(scratch_.Path("game")));
  EXPECT_EQ(TextOf(form, L"label_launcher_version"), L"Current version: 1.0.0");
  // This test writes no version_map.txt, so the version is empty and the label ends after the
  // space.
  EXPECT_EQ(TextOf(form, L"label_game_version"), L"Current version: ");
  EXPECT_EQ(TextOf(form, L"btn_confirm"), L"CONFIRM");
  EXPECT_EQ(TextOf(form, L"btn_cancel"), L"CANCEL");
}

// Typing rewrites the text at once; a commit (focus lost, Enter, Confirm)
// holds it to 100 .. 10240 and stores it.
TEST_F(SettingFormTest, TheSpeedBoxRewritesWhileTypingAndCommitsTheLimits) {
  // Both limits are on because a box is disabled without its limit and could not be typed into.
  // 4096 lies inside the range and matches none of the typed values, so a store that came too
  // early would show.
  EditSettings([](LauncherSettings& s) {
    s.downloadLimit = true;
    s.downloadSpeed = 4096;
    s.predlcLimit = true;
    s.predlcSpeed = 4096;
  });
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  TypeInto(form, L"text_speed", L"0512");
  EXPECT_EQ(EditText(form, L"text_speed"), L"512");
  EXPECT_EQ(form->editedSettings().downloadSpeed, 4096);  // typing stores nothing
  // Only the upper limit applies while typing. Raising small numbers at once would spoil ordinary
  // input: the "5" of "512" would turn into 100 before the "1" arrived.
  TypeInto(form, L"text_speed", L"20000");
  EXPECT_EQ(EditText(form, L"text_speed"), L"10240");

  struct Case {
    const wchar_t* typed;
    const wchar_t* shown;
    int32_t stored;
  };
  // The first two cases fall to the minimum, the others pass unchanged. The order counts: the last
  // case leaves 7000 stored, which the checks after Confirm rely on.
  const Case cases[] = {{L"", L"100", 100}, {L"50", L"100", 100}, {L"512", L"512", 512}, {L"7000", L"7000", 7000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << std::wstring(c.typed) << "\"");
    TypeInto(form, L"text_speed", c.typed);
    // TypeInto sent no characters for the empty text and left the old number selected, so
    // Backspace is what empties the box.
    if (std::wstring(c.typed).empty()) ui::SendKey(*form, ui::kKeyBack);
    // Leaving the box commits.
    ClickIn(form, L"option_on");
    EXPECT_EQ(EditText(form, L"text_speed"), c.shown);
    EXPECT_EQ(form->editedSettings().downloadSpeed, c.stored);
  }

  // A paste keeps the digits only; a number beyond any integer shows 10240.
  ClickIn(form, L"predlc_text_speed");
  ui::SendKey(*form, ui::kKeyA, ui::kModControl);
  Find<ui::RichEdit>(form, L"predlc_text_speed")->ReplaceSel(L"12ab");
  EXPECT_EQ(EditText(form, L"predlc_text_speed"), L"12");
  // Wherever this paste lands beside the "12", the digits make a number far above the cap.
  Find<ui::RichEdit>(form, L"predlc_text_speed")->ReplaceSel(L"99999999999");
  EXPECT_EQ(EditText(form, L"predlc_text_speed"), L"10240");

  // Confirm with the focus still in the box takes the value typed.
  TypeInto(form, L"predlc_text_speed", L"1500");
  // If the focus had already left, the value would have been committed by that, and the test would
  // not show that Confirm commits it.
  ASSERT_EQ(form->GetFocusControl(), form->FindControl(L"predlc_text_speed"));
  form->Confirm();
  // The answer is read only after the loop has run out of work, here and in the other tests.
  loop_->RunUntilIdle();
  EXPECT_EQ(answers_.Values(), std::vector<int>{1});
  EXPECT_EQ(context_.GetSettings().predlcSpeed, 1500);
  EXPECT_EQ(context_.GetSettings().downloadSpeed, 7000);
  EXPECT_EQ(Saved().predlcSpeed, 1500);
  EXPECT_EQ(Saved().downloadSpeed, 7000);
}

// The no-limit option turns the box off and keeps its number; the limit
// option turns it on again with that number.
TEST_F(SettingFormTest, TheLimitOptionsTurnTheBoxOnAndOff) {
  EditSettings([](LauncherSettings& s) {
    s.downloadLimit = true;
    s.downloadSpeed = 800;
  });
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  ClickIn(form, L"option_nolimit_speed");
  // An option acts on the edited settings at the click; the context learns of it only through
  // Confirm.
  EXPECT_FALSE(form->editedSettings().downloadLimit);
  EXPECT_FALSE(form->FindControl(L"text_speed")->IsEnabled());
  EXPECT_EQ(form->editedSettings().downloadSpeed, 800);
  ClickIn(form, L"option_limit_speed");
  EXPECT_TRUE(form->editedSettings().downloadLimit);
  EXPECT_TRUE(form->FindControl(L"text_speed")->IsEnabled());
  EXPECT_EQ(EditText(form, L"text_speed"), L"800");
}

// Esc and Enter by the control that has the focus.
TEST_F(SettingFormTest, EscAndEnterActByTheFocusedControl) {
  // focus brings the form into the starting state, key is then sent once, and answers is what must
  // have been delivered by then: empty when the window stays open.
  struct Case {
    const char* name;
    std::function<void(SettingForm*)> focus;
    int key;
    bool staysOpen;
    std::vector<int> answers;
  };
  // Only the download speed box keeps the window open, following PlanSettingKey. The other speed
  // box counts as an ordinary control, so Esc there drops the focus and cancels in one press.
  const Case cases[] = {
      {"Esc, nothing focused", [](SettingForm*) {}, ui::kKeyEscape, false, {0}},
      {"Esc in the speed box", [](SettingForm* f) { TypeInto(f, L"text_speed", L"50"); }, ui::kKeyEscape, true, {}},
      {"Esc on an option", [](SettingForm* f) { ClickIn(f, L"option_off"); }, ui::kKeyEscape, false, {0}},
      {"Esc in the other speed box", [](SettingForm* f) { TypeInto(f, L"predlc_text_speed", L"50"); },
       ui::kKeyEscape, false, {0}},
      {"Enter, nothing focused", [](SettingForm*) {}, ui::kKeyReturn, false, {1}},
      {"Enter in the speed box", [](SettingForm* f) { TypeInto(f, L"text_speed", L"50"); }, ui::kKeyReturn, true, {}},
      {"Enter on an option", [](SettingForm* f) { ClickIn(f, L"option_off"); }, ui::kKeyReturn, false, {1}},
  };
  // Both boxes need their limit on to take the focus and the text. Confirmed rounds keep the
  // limits on, so setting them once is enough.
  EditSettings([](LauncherSettings& s) {
    s.downloadLimit = true;
    s.predlcLimit = true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers of earlier rounds would otherwise be counted with this one's.
    answers_.got.clear();
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    c.focus(form);
    ui::SendKey(*form, c.key);
    loop_->RunUntilIdle();
    EXPECT_EQ(answers_.Values(), c.answers);
    EXPECT_EQ(OpenForm<SettingForm>() != nullptr, c.staysOpen);
    // A closed form must not be touched again, so the checks through the pointer below are for the
    // rounds that stay open.
    if (!c.staysOpen) continue;
    // The speed typed was committed and the focus is gone.
    EXPECT_EQ(form->GetFocusControl(), nullptr);
    // The 50 typed was raised to the minimum by the commit.
    EXPECT_EQ(EditText(form, L"text_speed"), L"100");
    EXPECT_EQ(form->editedSettings().downloadSpeed, 100);
    // A second Esc, with no focus now, cancels.
    ui::SendKey(*form, ui::kKeyEscape);
    loop_->RunUntilIdle();
    // The first key delivered nothing, so the single 0 comes from this second Esc.
    EXPECT_EQ(answers_.Values(), std::vector<int>{0});
    EXPECT_EQ(OpenForm<SettingForm>(), nullptr);
  }
  // Nothing was confirmed with 50 in the boxes.
  EXPECT_NE(context_.GetSettings().downloadSpeed, 50);
  EXPECT_NE(context_.GetSettings().predlcSpeed, 50);
}

// Every close but Confirm delivers 0 and drops the choices.
TEST_F(SettingFormTest, CancellingDropsTheChoices) {
  // The Cancel button, the close button, a close request from the host window and Alt+F4 all run
  // through the same checks.
  const std::vector<std::function<void(SettingForm*)>> closes = {
      [](SettingForm* f) { Click(f, L"btn_cancel"); },
      [](SettingForm* f) { Click(f, L"btn_close"); },
      [](SettingForm* f) { f->OnHostCloseRequest(); },
      [](SettingForm* f) { ui::SendKey(*f, ui::kKeyF4, ui::kModAlt); },
  };
  for (size_t i = 0; i < closes.size(); ++i) {
    SCOPED_TRACE(i);
    answers_.got.clear();
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    ClickIn(form, L"option_trayicon");
    // The checkbox toggles, so this selects it in every round only because the round before left
    // the context unchanged.
    ClickIn(form, L"checkbox_start");
    closes[i](form);
    loop_->RunUntilIdle();
    EXPECT_EQ(answers_.Values(), std::vector<int>{0});
    // By the time the answer arrives the owner must take input again and the form must be gone, so
    // that the receiver can open another window.
    EXPECT_TRUE(answers_.got[0].ownerEnabled);
    EXPECT_TRUE(answers_.got[0].formGone);
    EXPECT_FALSE(context_.GetSettings().closeToHide);
    EXPECT_FALSE(context_.GetSettings().automaticStart);
  }
  // The fixture's own SetSettings calls do not write the file either, so its absence shows that no
  // close saved anything.
  EXPECT_FALSE(fs::exists(scratch_.Path("save/EnvConfig.json")));
}

// Confirm hands every choice to ApplySettings, which saves them; turning
// the start with the desktop on writes the autostart entry.
TEST_F(SettingFormTest, ConfirmTakesTheChoicesIntoEffect) {
  EditSettings([](LauncherSettings& s) { s.languageType = 13; });
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  auto* combo = Find<ui::Combo>(form, L"combo_set_language");
  ClickIn(form, L"combo_set_language");
  // The click on an item below needs the list open.
  ASSERT_TRUE(combo->IsDropped());
  // The list opened on Arabic, far down; "Deutsch" is third.
  combo->GetListBox()->EnsureVisible(2);
  ui::SendClick(*form, ui_test::CenterOf(combo->GetListBox()->GetItemAt(2)));
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetText(), L"Deutsch");
  ClickIn(form, L"checkbox_start");
  ClickIn(form, L"option_trayicon");
  ClickIn(form, L"option_off");
  Click(form, L"btn_confirm");
  loop_->RunUntilIdle();
  EXPECT_EQ(answers_.Values(), std::vector<int>{1});
  const LauncherSettings now = context_.GetSettings();
  // Position 2 in the list stands for language index 15; a stored 2 would mean the position had
  // been taken for the index.
  EXPECT_EQ(now.languageType, 15);
  EXPECT_EQ(now.languageCode, "de");
  EXPECT_TRUE(now.automaticStart);
  EXPECT_TRUE(now.closeToHide);
  EXPECT_FALSE(now.autoUpdate);
  // Tells the rest of the launcher that its texts need to change.
  EXPECT_TRUE(context_.windowFlags.languageChanged.load());
  const LauncherSettings saved = Saved();
  EXPECT_EQ(saved.languageType, 15);
  EXPECT_TRUE(saved.automaticStart);
  // The entry lands in the scratch folder because XDG_CONFIG_HOME points there.
  EXPECT_TRUE(fs::exists(scratch_.Path("config/autostart/VHTLauncher.desktop")));

  // And off again.
  form = Open();
  ASSERT_NE(form, nullptr);
  // A new form starts from the confirmed settings, so the checkbox is selected as well and the
  // next click clears it.
  EXPECT_EQ(Find<ui::Combo>(form, L"combo_set_language")->GetText(), L"Deutsch");
  ClickIn(form, L"checkbox_start");
  // The checkbox has the focus, not the download speed box, so Enter confirms.
  ui::SendKey(*form, ui::kKeyReturn);
  loop_->RunUntilIdle();
  EXPECT_FALSE(context_.GetSettings().automaticStart);
  EXPECT_FALSE(fs::exists(scratch_.Path("config/autostart/VHTLauncher.desktop")));
}

// Clicking a tab scrolls its page to the top of the list and marks it;
// scrolling by hand marks the tab of the page then at the top.
TEST_F(SettingFormTest, TheTabsFollowThePageList) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  ui::ListBox* pages = Pages(form);
  ui::Control* versionPage = form->pages()[2];
  Click(form, L"2");
  // The click only sets the scroll position; the page positions compared below need a new layout.
  form->ArrangeIfNeeded();
  EXPECT_EQ(form->currentPage(), 2);
  EXPECT_EQ(Tabs(form), (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}, {true, false}}));
  // GetPos leaves out the margin, so the margin is taken off to get the page's outer top, which is
  // what meets the top of the view.
  EXPECT_EQ(versionPage->GetPos().top - versionPage->GetMargin().top, pages->GetViewRect().top);

  Click(form, L"1");
  form->ArrangeIfNeeded();
  EXPECT_EQ(form->currentPage(), 1);
  ui::Control* resourcePage = form->pages()[1];
  EXPECT_EQ(resourcePage->GetPos().top - resourcePage->GetMargin().top, pages->GetViewRect().top);

  // The wheel back to the top.
  for (int i = 0; i < 60; ++i) ui::SendWheel(*form, ui_test::CenterOf(pages), 120);
  // Sixty wheel steps are more than the way back needs; the position stops at 0.
  EXPECT_EQ(pages->GetScrollPos().cy, 0);
  EXPECT_EQ(form->currentPage(), 0);
  EXPECT_EQ(Tabs(form), (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, true}}));
  // Down to the second page by hand.
  const int secondTop = resourcePage->GetPos().top - resourcePage->GetMargin().top - pages->GetViewRect().top;
  // secondTop was measured with the list at scroll position 0, where a page's distance from the
  // top of the view equals its scroll offset. Measured after a scroll it would be short by that
  // scroll.
  pages->SetScrollPos(ui::Size{0, secondTop});
  EXPECT_EQ(form->currentPage(), 1);
  EXPECT_EQ(Tabs(form)[1], std::make_pair(true, false));
  // One pixel less and the second page's offset lies beyond the position, so the first page counts
  // as shown again.
  pages->SetScrollPos(ui::Size{0, secondTop - 1});
  EXPECT_EQ(form->currentPage(), 0);

  // A scroll closes the language list's drop-down.
  pages->SetScrollPos(ui::Size{0, 0});
  ClickIn(form, L"combo_set_language");
  auto* combo = Find<ui::Combo>(form, L"combo_set_language");
  ASSERT_TRUE(combo->IsDropped());
  pages->SetScrollPos(ui::Size{0, 40});
  EXPECT_FALSE(combo->IsDropped());

  // Arrow keys leave the pages alone.
  const ui::Size before = pages->GetScrollPos();
  ui::SendKey(*form, ui::kKeyDown);
  ui::SendKey(*form, ui::kKeyUp);
  EXPECT_EQ(pages->GetScrollPos(), before);
  EXPECT_EQ(pages->GetCurSel(), 0);
}

// A folder without the game client is refused over the settings window; a
// folder with it is taken and saved at once, even when the window is then
// cancelled.
TEST_F(SettingFormTest, AChosenGameFolderIsCheckedAndSavedAtOnce) {
  const std::string old = scratch_.Path("game");
  WriteFileForTest(scratch_.Path("other/ZELT.exe"), "game");
  // The version is nested under "md5" here, while the tests below write it as a plain string. The
  // check of the local game version expects the nested text to be found.
  WriteFileForTest(scratch_.Path("other/version_map.txt"), R"({"version": {"md5": "10077_2_5"}, "list": {}})");
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Reaching the page itself lets the test hand over a folder without going through the folder
  // browser.
  auto* page = dynamic_cast<SettingComponents::TabPageResource*>(form->pages()[1]);
  ASSERT_NE(page, nullptr);

  // The folder is a valid one on purpose: if the 0 were ignored, the path would change and the
  // checks below would fail.
  page->ValidateGamePath(0, os::Utf8ToWide(scratch_.Path("other")));  // cancelled
  // Nothing creates this folder, so it holds no game client.
  page->ValidateGamePath(1, os::Utf8ToWide(scratch_.Path("empty")));
  loop_->RunUntilIdle();
  MsgBox* box = OpenForm<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOwner(), form);
  EXPECT_EQ(TextOf(box, L"content"), L"The game was not found in this directory. Please select the directory the game is installed in.");
  // A refusal leaves both the context and the label on the old path.
  EXPECT_EQ(context_.GetGamePath(), os::Utf8ToWide(old));
  EXPECT_EQ(TextOf(form, L"text_game_path"), os::Utf8ToWide(old));
  Click(box, L"btn_yes");
  loop_->RunUntilIdle();
  EXPECT_EQ(RefreshCount(), 1u);  // the box's close

  page->ValidateGamePath(1, os::Utf8ToWide(scratch_.Path("other")));
  loop_->RunUntilIdle();
  EXPECT_EQ(TextOf(form, L"text_game_path"), os::Utf8ToWide(scratch_.Path("other")));
  EXPECT_EQ(context_.GetGamePath(), os::Utf8ToWide(scratch_.Path("other")));
  EXPECT_EQ(context_.GetLocalGameVersion(), "10077_2_5");
  EXPECT_EQ(context_.GetDisplayVersion(), FormatDisplayVersion("10077_2_5"));
  // The count runs on from the box's close: taking the folder adds one refresh.
  EXPECT_EQ(RefreshCount(), 2u);
  Click(form, L"btn_cancel");
  loop_->RunUntilIdle();
  // The path went straight into the context and the file, not into the edited settings that Cancel
  // drops.
  EXPECT_EQ(context_.GetGamePath(), os::Utf8ToWide(scratch_.Path("other")));
  EXPECT_EQ(Saved().gamePath, os::Utf8ToWide(scratch_.Path("other")));
}

// The folder button opens the folder browser over the settings window; its
// answer goes to the same check, and a cancel changes nothing.
TEST_F(SettingFormTest, TheFolderButtonAsksTheFolderBrowser) {
  WriteFileForTest(scratch_.Path("other/ZELT.exe"), "game");
  WriteFileForTest(scratch_.Path("other/version_map.txt"), R"({"version": "10077_2_5", "list": {}})");
  std::vector<std::wstring> titles;
  // Empty stands for a cancelled browser; a path stands for a choice.
  std::optional<std::string> answer;
  // The picker captures the locals by reference, so the path put into answer between the two
  // clicks is what the second click receives.
  SetFolderPicker([&](ui::Window* owner, const std::wstring& title,
                      std::function<void(std::optional<std::string>)> done) {
    titles.push_back(title);
    EXPECT_EQ(owner, OpenForm<SettingForm>());
    // The answer comes from the loop, after the click's handler has returned, as from a real
    // dialog. The task copies done and answer because it outlives this call.
    loop_->PostTask([done, answer] { done(answer); });
  });
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  const std::wstring old = context_.GetGamePath();
  ClickIn(form, L"btn_find_game");  // cancelled
  loop_->RunUntilIdle();
  EXPECT_EQ(context_.GetGamePath(), old);
  answer = scratch_.Path("other");
  ClickIn(form, L"btn_find_game");
  loop_->RunUntilIdle();
  // Two titles show that the cancelled click opened the browser as well.
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Select Directory", L"Select Directory"}));
  EXPECT_EQ(context_.GetGamePath(), os::Utf8ToWide(scratch_.Path("other")));
  EXPECT_EQ(TextOf(form, L"text_game_path"), os::Utf8ToWide(scratch_.Path("other")));
  // The picker refers to this test's locals and must go before they do.
  SetFolderPicker(nullptr);
}

// The repair removes the game's version files and closes the window; while
// the game holds its instance lock it removes nothing and says so.
TEST_F(SettingFormTest, RepairIsRefusedWhileTheGameRuns) {
  WriteFileForTest(scratch_.Path("game/ZELT.exe"), "game");
  WriteFileForTest(scratch_.Path("game/version_map.txt"), R"({"version": "10077_1_1", "list": {}})");
  os::NamedLock game;
  // Holding the game's instance lock makes the launcher believe that the game runs. Without it the
  // first click would repair at once.
  ASSERT_EQ(game.TryAcquire("_Zelt_Instance_"), os::NamedLockStatus::kAcquired);
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  ClickIn(form, L"btn_repair_game");
  loop_->RunUntilIdle();
  MsgBox* box = OpenForm<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOwner(), form);
  EXPECT_EQ(TextOf(box, L"content"), L"The game is running. Please close the game before repairing it.");
  EXPECT_TRUE(fs::exists(scratch_.Path("game/version_map.txt")));
  EXPECT_EQ(OpenForm<SettingForm>(), form);
  // The refused repair leaves the button usable, which the second attempt needs.
  EXPECT_TRUE(form->FindControl(L"btn_repair_game")->IsEnabled());
  Click(box, L"btn_yes");
  loop_->RunUntilIdle();
  // Closing the message box must not close the settings window under it.
  EXPECT_TRUE(answers_.got.empty());

  game.Release();
  ClickIn(form, L"btn_repair_game");
  loop_->RunUntilIdle();
  EXPECT_FALSE(fs::exists(scratch_.Path("game/version_map.txt")));
  // Only version files go; the client itself stays.
  EXPECT_TRUE(fs::exists(scratch_.Path("game/ZELT.exe")));
  // A repair closes the window with the same 0 as a cancel, so choices made in it are not
  // confirmed.
  EXPECT_EQ(answers_.Values(), std::vector<int>{0});
  EXPECT_EQ(OpenForm<SettingForm>(), nullptr);
}

// The links open the channel's addresses in the browser, web links only.
TEST_F(SettingFormTest, TheLinksOpenTheChannelAddresses) {
  // A stand-in for the desktop's URL opener, first on PATH.
  const std::string bin = scratch_.Path("bin");
  const std::string opened = scratch_.Path("opened.txt");
  // The script appends its argument as one line per call, so the file records every address
  // opened, in order.
  WriteFileForTest(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + opened + "\"\n");
  // A script is found and run through PATH only when it is executable.
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
  const char* oldPath = std::getenv("PATH");
  // The old PATH stays behind the new folder, so other programs are still found.
  ScopedEnvironmentVariable path("PATH", (bin + ":" + (oldPath ? oldPath : "/usr/bin")).c_str());
  context_.channel.linkUrls = {{"Service", "https://example.com/terms"}, {"Privacy", "file:///etc/passwd"}};
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  form->ScrollToPage(2);
  // The link that must be refused is clicked first; had it been opened, its line would be in the
  // file too and the exact comparison would fail.
  ClickIn(form, L"btn_privacy");
  ClickIn(form, L"btn_agreement");
  // The opener runs detached: wait for its line, then a little for any
  // other that should not come.
  for (int i = 0; i < 250 && ReadFileForTest(opened).empty(); ++i) {
    // Up to 250 waits of 20 ms give the opener five seconds; the loop ends as soon as a line
    // appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadFileForTest(opened), "https://example.com/terms\n");
  EXPECT_NE(OpenForm<SettingForm>(), nullptr);  // the window stays
}

// The buttons that start engine work are off while an update runs.
TEST_F(SettingFormTest, TheButtonsFollowTheCurrentState) {
  // find is the expected state of the find-game button, others that of the repair and both update
  // buttons, which share one rule.
  struct Case {
    const char* name;
    StateId id;
    UpdateMode mode;
    bool find;
    bool others;
  };
  // The download state is game mode with an id from 1 to 6, so everything is off. The launcher
  // state is not game mode: IsGameUpdateBusy is false and find stays on, while IsRepairEnabled
  // refuses any launcher state. The enter and error ids lie outside 1 to 6.
  const Case cases[] = {
      {"game download", kDownloadFilesStateId, kGameUpdateMode, false, false},
      {"game enter", kEnterGameStateId, kGameUpdateMode, true, true},
      {"launcher prepare", kPrepareStateId, kLauncherUpdateMode, true, false},
      {"game error", kExceptionStateId, kGameUpdateMode, true, true},
  };
  RegisteredTestThread engine(kMiscThreadId);
  EventLog log;
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  for (const wchar_t* name : {L"btn_find_game", L"btn_repair_game", L"btn_launcher_update", L"btn_game_update"}) {
    EXPECT_TRUE(form->FindControl(name)->IsEnabled()) << "no state";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is switched on the registered engine thread, and the state it replaces is deleted
    // there too.
    engine.Run([&] {
      context_.SetState(std::make_unique<FakeState>(c.name, c.id, c.mode, &log));
      context_.DeleteRetiredStates();
    });
    // The buttons take their state from a page's Refresh, which the test calls itself after each
    // switch.
    for (SettingComponents::TabPage* page : form->pages()) page->Refresh();
    EXPECT_EQ(form->FindControl(L"btn_find_game")->IsEnabled(), c.find);
    EXPECT_EQ(form->FindControl(L"btn_repair_game")->IsEnabled(), c.others);
    EXPECT_EQ(form->FindControl(L"btn_launcher_update")->IsEnabled(), c.others);
    EXPECT_EQ(form->FindControl(L"btn_game_update")->IsEnabled(), c.others);
  }
  Click(form, L"btn_cancel");
  loop_->RunUntilIdle();
  // The states were given a pointer to the local log, so the last one is removed and deleted
  // before log goes out of scope.
  engine.Run([&] {
    context_.SetState(nullptr);
    context_.DeleteRetiredStates();
  });
}

}  // namespace
