/*
 * Drives the install-path window through its buttons, keys and public methods, with free space and
 * the folder browser replaced by the fixture. A test sets `free_`, opens the window, clicks, and
 * answers the browser with Pick, which also runs the loop until idle. Results are read from the
 * labels, the context, the saved settings file and the recorded answers. Since both replacements
 * are global, the fixture puts them back when it goes.
 */
#include "windows/setup_path_form.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/ui/event.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "windows/folder_dialog.h"
#include "windows/msg_box.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// The install-path window over the fixture's main window, with the free
// space of every folder from a table of the test's and the folder browser
// answered by the test.
class SetupPathFormTest : public DialogFixture {
 protected:
  // The real hooks are copied in the initialiser list, before the body replaces them. The "save"
  // folder is made here because the settings file is written to "save/EnvConfig.json" in the
  // scratch folder.
  SetupPathFormTest() : inside_(scratch_.path()), savedFreeSpace_(GetFreeSpaceHooks()) {
    // Records each path asked for, then fails when `free_` is empty, which is how a test makes the
    // space unmeasurable.
    GetFreeSpaceHooks().measure = [this](const std::wstring& path, uint64_t* available) {
      measured_.push_back(path);
      if (!free_) return false;
      *available = *free_;
      return true;
    };
    SetFolderPicker([this](ui::Window* owner, const std::wstring& title,
                           std::function<void(std::optional<std::string>)> done) {
      pickerOwner_ = owner;
      pickerTitle_ = title;
      pick_ = std::move(done);
    });
    std::filesystem::create_directories(scratch_.Path("save"));
    context_.SetGamePath(L"/home/p/Launcher/Varnholt Game");
  }
  ~SetupPathFormTest() override {
    // Both replacements capture this fixture, so they must not outlive it.
    SetFolderPicker(nullptr);
    GetFreeSpaceHooks() = savedFreeSpace_;
  }

  SetupPathForm* Open() {
    EXPECT_TRUE(ModalForm::Open(std::make_unique<SetupPathForm>(context_), owner_.get(),
                                answers_.Callback(owner_.get(), L"SetupPathForm")));
    loop_->RunUntilIdle();
    return OpenForm<SetupPathForm>();
  }

  // The folder browser answers `folder` (none: cancelled), as a later task.
  void Pick(std::optional<std::string> folder) {
    // Fails when no browser was opened, or when its answer has already been given.
    ASSERT_TRUE(pick_);
    auto done = std::move(pick_);
    nbase::ThreadRegistry::PostTask(0, [done, folder] { done(folder); });
    loop_->RunUntilIdle();
  }

  std::wstring FreeColour(SetupPathForm* form) {
    auto* label = dynamic_cast<ui::Label*>(form->FindControl(L"lable_free_space"));
    // The marker keeps a missing label from being taken for one with an empty colour.
    return label != nullptr ? label->GetStateTextColor(ui::ControlState::kNormal) : L"<missing>";
  }

  // The boxes shown now: their content's text and their owner.
  struct Shown {
    std::wstring content;
    ui::Window* owner;
  };
  std::vector<Shown> Boxes() {
    std::vector<Shown> shown;
    for (ui::Window* w : ui::GetWindowList()) {
      // A box that is closing can still be in the window list, so it is left out; otherwise a
      // dismissed notice would be counted.
      if (auto* box = dynamic_cast<MsgBox*>(w); box != nullptr && !box->IsClosing()) {
        shown.push_back({TextOf(box, L"content"), box->GetOwner()});
      }
    }
    return shown;
  }

  // Declared before `inside_`, whose initialiser uses its path; members are built in this order.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  const FreeSpaceHooks savedFreeSpace_;
  // Enough space by default, so a test opens without a notice unless it changes this first.
  std::optional<uint64_t> free_ = 10 * kGiB;
  std::vector<std::wstring> measured_;
  std::function<void(std::optional<std::string>)> pick_;
  ui::Window* pickerOwner_ = nullptr;
  std::wstring pickerTitle_;
  Answers answers_;
};

TEST_F(SetupPathFormTest, OpensWithTheStoredFolderAndItsSpace) {
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TextOf(form, L"text_set_path"), L"/home/p/Launcher/Varnholt Game");
  EXPECT_EQ(TextOf(form, L"lable_need_space"), L"Required disk space:  4.00G");
  // The amount is padded to the width of "10.00G", which is why the 4.00G above has one more space
  // before it.
  EXPECT_EQ(TextOf(form, L"lable_free_space"), L"Available disk space: 10.00G");
  EXPECT_EQ(FreeColour(form), L"graya2");
  // The free space of where the install folder will be; nothing stored.
  EXPECT_EQ(measured_, (std::vector<std::wstring>{L"/home/p/Launcher/Varnholt Game"}));
  // Opening must only show the folder: no settings file appears and no refresh is sent.
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("save/EnvConfig.json")));
  EXPECT_EQ(RefreshCount(), 0u);
}

TEST_F(SetupPathFormTest, TheFreeLineIsRedBelowFourGiB) {
  struct Case {
    uint64_t free;
    const wchar_t* text;
    const wchar_t* colour;
  };
  // 7 * kGiB / 2 is exactly 3.5 GiB and counts as short; exactly 4 GiB does not, so the limit
  // itself is enough space.
  const Case cases[] = {
      {7 * kGiB / 2, L"Available disk space:  3.50G", L"red"},
      {4 * kGiB, L"Available disk space:  4.00G", L"graya2"},
      {10 * kGiB, L"Available disk space: 10.00G", L"graya2"},
  };
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  for (const Case& c : cases) {
    free_ = c.free;
    // With `apply` false nothing is stored, so one window can go through all the amounts without
    // the browser. The last row also shows that the colour does not stay red.
    form->ShowInstallFolder(L"/srv/g", false);
    EXPECT_EQ(TextOf(form, L"lable_free_space"), c.text);
    EXPECT_EQ(FreeColour(form), c.colour) << c.free;
  }
}

TEST_F(SetupPathFormTest, APickedFolderIsShownAndStoredAtOnce) {
  struct Case {
    std::string picked;
    std::wstring install;
  };
  // A trailing slash, or the root itself, must not lead to a double slash in the install folder.
  const Case cases[] = {
      {"/srv/g", L"/srv/g/Varnholt Game"},
      {"/srv/g/", L"/srv/g/Varnholt Game"},
      {"/", L"/Varnholt Game"},
  };
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    // The count runs on over the rows, so each row compares with its own starting value and
    // expects exactly one more refresh.
    const size_t refreshes = RefreshCount();
    ui::Control* change = form->FindControl(L"btn_change");
    ASSERT_NE(change, nullptr);
    Click(form, L"btn_change");
    EXPECT_EQ(pickerOwner_, form);
    EXPECT_EQ(pickerTitle_, L"Select Directory");
    Pick(c.picked);
    EXPECT_EQ(TextOf(form, L"text_set_path"), c.install);
    EXPECT_EQ(context_.GetGamePath(), c.install);
    EXPECT_EQ(RefreshCount(), refreshes + 1);
    // A second context loads the file from disk, which proves that the folder was saved and not
    // just kept in memory.
    LauncherContext reread;
    ASSERT_TRUE(reread.LoadEnvConfig());
    EXPECT_EQ(reread.GetGamePath(), c.install);
  }
  // Closing afterwards keeps the folder.
  form->OnHostCloseRequest();
  loop_->RunUntilIdle();
  // The close answers 0, yet the context keeps the folder of the last row: cancelling does not
  // undo a pick.
  EXPECT_EQ(answers_.Values(), (std::vector<int>{0}));
  EXPECT_EQ(context_.GetGamePath(), L"/Varnholt Game");
}

// A folder that cannot be taken is refused with a box over the install-path
// window; the folder shown and stored stays.
TEST_F(SetupPathFormTest, RefusedFoldersLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    std::string picked;
    bool measurable;
    const wchar_t* box;
  };
  // This is 251 characters, and "/Varnholt Game" adds 14, so the joined path has 265. The length
  // is judged on the joined path.
  const std::string tooLong = "/" + std::string(250, 'x');
  const Case cases[] = {
      {"too long", tooLong, true, L"The installation directory is too long. Select a shorter directory."},
      {"free space unknown", "/srv/g", false, L"Unable to calculate available disk space. Select another directory."},
  };
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set after the window has opened with measurable space, so the one box found below comes from
    // the pick and not from opening.
    free_ = c.measurable ? std::optional<uint64_t>(10 * kGiB) : std::nullopt;
    const size_t refreshes = RefreshCount();
    Click(form, L"btn_change");
    Pick(c.picked);
    const std::vector<Shown> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].content, c.box);
    EXPECT_EQ(boxes[0].owner, form);
    EXPECT_EQ(TextOf(form, L"text_set_path"), L"/home/p/Launcher/Varnholt Game");
    EXPECT_EQ(context_.GetGamePath(), L"/home/p/Launcher/Varnholt Game");
    EXPECT_EQ(RefreshCount(), refreshes);
    // The box has to be dismissed, or the next row would find two of them.
    OpenForm<MsgBox>()->OnYes();
    loop_->RunUntilIdle();
  }
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("save/EnvConfig.json")));
}

TEST_F(SetupPathFormTest, TheStoredFolderWithoutMeasurableSpaceShowsTheBoxAtOpening) {
  // Must be set before Open, because the window measures the stored folder while it is being set
  // up.
  free_ = std::nullopt;
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TextOf(form, L"text_set_path"), L"/home/p/Launcher/Varnholt Game");
  // The need line is empty as well, although its amount is fixed: both lines are filled together,
  // and only after a successful measurement.
  EXPECT_EQ(TextOf(form, L"lable_need_space"), L"");
  EXPECT_EQ(TextOf(form, L"lable_free_space"), L"");
  const std::vector<Shown> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, form);
}

TEST_F(SetupPathFormTest, EveryWayOfClosingAnswersOnce) {
  struct Case {
    const char* what;
    std::function<void(SetupPathForm&)> act;
    int answer;
  };
  const Case cases[] = {
      {"INSTALL", [](SetupPathForm& f) { Click(&f, L"btn_ok"); }, 1},
      {"Enter", [](SetupPathForm& f) { ui::SendKey(f, ui::kKeyReturn); }, 1},
      {"the close button", [](SetupPathForm& f) { Click(&f, L"btn_close"); }, 0},
      {"Esc", [](SetupPathForm& f) { ui::SendKey(f, ui::kKeyEscape); }, 0},
      {"the system close", [](SetupPathForm& f) { f.OnHostCloseRequest(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder keeps its answers from row to row, so it is emptied before each one.
    answers_.got.clear();
    free_ = kGiB;  // a short drive is no reason to refuse here
    SetupPathForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(owner_->IsWindowEnabled());
    c.act(*form);
    // Tries to answer again before the loop has run. In the rows that cancel, this would deliver 1
    // after 0, so the single answer checked below shows that the first one wins.
    form->OnClickOk();
    loop_->RunUntilIdle();
    ASSERT_EQ(answers_.got.size(), 1u);
    EXPECT_EQ(answers_.got[0].value, c.answer);
    // Both flags describe the moment of delivery: by then the owner must accept input again and
    // the form must be gone.
    EXPECT_TRUE(answers_.got[0].ownerEnabled);
    EXPECT_TRUE(answers_.got[0].formGone);
  }
}

TEST_F(SetupPathFormTest, ACancelledBrowserChangesNothingAndALateAnswerIsDropped) {
  SetupPathForm* form = Open();
  ASSERT_NE(form, nullptr);
  Click(form, L"btn_change");
  // An empty answer stands for a cancelled browser, so no folder reaches ShowInstallFolder.
  Pick(std::nullopt);
  EXPECT_EQ(TextOf(form, L"text_set_path"), L"/home/p/Launcher/Varnholt Game");
  EXPECT_EQ(RefreshCount(), 0u);

  Click(form, L"btn_change");
  // Closes the window while the browser's callback is still held by the fixture, so that Pick can
  // answer too late.
  form->OnHostCloseRequest();
  loop_->RunUntilIdle();
  // Makes sure the window has really gone first; otherwise the pick below would be an ordinary
  // one.
  ASSERT_EQ(OpenForm<SetupPathForm>(), nullptr);
  Pick("/srv/g");
  EXPECT_EQ(context_.GetGamePath(), L"/home/p/Launcher/Varnholt Game");
  EXPECT_EQ(RefreshCount(), 0u);
  // The browser's own dialog must have ended too, not just the window that opened it.
  EXPECT_EQ(RunningModalDialogs(), 0u);
}

}  // namespace
