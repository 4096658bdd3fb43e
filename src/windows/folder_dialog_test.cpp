#include "windows/folder_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/thread_registry.h"
#include "platform/ui/host/folder_chooser.h"
#include "testing/support/ui_test_support.h"

namespace {

// A picker the test answers by hand: it keeps what it was asked for.
struct ScriptedPicker {
  struct Ask {
    ui::Window* owner;
    std::wstring title;
    std::function<void(std::optional<std::string>)> done;
  };
  std::vector<Ask> asks;

  FolderPicker Get() {
    return [this](ui::Window* owner, const std::wstring& title, std::function<void(std::optional<std::string>)> done) {
      asks.push_back(Ask{owner, title, std::move(done)});
    };
  }
  // Answers the last ask the way a picker does: in a later task.
  void Answer(std::optional<std::string> folder) {
    auto done = asks.back().done;
    nbase::ThreadRegistry::PostTask(0, [done, folder] { done(folder); });
  }
};

class FolderDialogTest : public ui_test::UiTest {
 protected:
  FolderDialogTest() { SetFolderPicker(picker_.Get()); }
  ~FolderDialogTest() override {
    SetFolderPicker(nullptr);
    loop_->RunUntilIdle();
  }

  // Opens a dialog over `window`; its results are recorded while the
  // window lives.
  void Open(ui::Window* window) {
    auto dialog = std::make_unique<FolderDialog>(window);
    dialog->SetTitle(L"Select Directory");
    dialog->SetCallback(window->ToWeakCallback([this](int result, std::wstring path) {
      results_.push_back(std::to_string(result) + " " + std::string(path.begin(), path.end()));
    }));
    RunModalAsync(std::move(dialog));
  }

  ScriptedPicker picker_;
  std::vector<std::string> results_;
};

TEST_F(FolderDialogTest, DeliversTheFolderAsALaterTask) {
  std::unique_ptr<ui::Window> window = ui_test::MakeWindow("<Control/>", {200, 100});
  Open(window.get());
  ASSERT_EQ(picker_.asks.size(), 1u);
  EXPECT_EQ(picker_.asks[0].owner, window.get());
  EXPECT_EQ(picker_.asks[0].title, L"Select Directory");
  EXPECT_EQ(RunningModalDialogs(), 1u);

  // Thread 0 goes on while the picker is open.
  bool ran = false;
  nbase::ThreadRegistry::PostTask(0, [&] { ran = true; });
  loop_->RunUntilIdle();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(results_.empty());

  picker_.Answer("/srv/g");
  loop_->RunUntilIdle();
  EXPECT_EQ(results_, (std::vector<std::string>{"1 /srv/g"}));
  EXPECT_EQ(RunningModalDialogs(), 0u);
}

TEST_F(FolderDialogTest, CancelDeliversZero) {
  std::unique_ptr<ui::Window> window = ui_test::MakeWindow("<Control/>", {200, 100});
  Open(window.get());
  picker_.Answer(std::nullopt);
  loop_->RunUntilIdle();
  Open(window.get());
  picker_.Answer(std::string());
  loop_->RunUntilIdle();
  EXPECT_EQ(results_, (std::vector<std::string>{"0 ", "0 "}));
  EXPECT_EQ(RunningModalDialogs(), 0u);
}

TEST_F(FolderDialogTest, AResultAfterTheWindowIsGoneIsDropped) {
  std::unique_ptr<ui::Window> window = ui_test::MakeWindow("<Control/>", {200, 100});
  Open(window.get());
  window.reset();
  picker_.Answer("/srv/g");
  loop_->RunUntilIdle();
  EXPECT_TRUE(results_.empty());
  EXPECT_EQ(RunningModalDialogs(), 0u);
}

// Without a GTK window to be modal to, the system's chooser answers none,
// later, and the dialog still ends.
TEST_F(FolderDialogTest, SystemChooserWithoutADisplayAnswersNone) {
  SetFolderPicker(nullptr);
  std::unique_ptr<ui::Window> window = ui_test::MakeWindow("<Control/>", {200, 100});
  Open(window.get());
  EXPECT_TRUE(results_.empty());
  loop_->RunUntilIdle();
  EXPECT_EQ(results_, (std::vector<std::string>{"0 "}));
  EXPECT_EQ(RunningModalDialogs(), 0u);
}

}  // namespace
