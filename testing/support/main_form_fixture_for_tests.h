// Test support for the main window without a display: thread 0 is the
// test's thread with a headless loop, the test runs in a program folder of
// its own, the skin archive built into the program is open and the kit
// started on it in English, and the process's engine and dialog hooks are
// restored afterwards. The form is a MainForm of a context of the test's,
// whose handler calls are counted outside the form (so a call after the
// form is gone shows) and whose end is recorded instead of quitting the
// loop.
//
//   class MainFormTest : public MainFormFixture {};
//   TEST_F(MainFormTest, Hides) {
//     MainForm* form = MakeForm();
//     form->SendMessage(kMsgHideWindow);
//     EXPECT_FALSE(form->IsWindowVisible());
//   }
//
// Thread rules: the test's own thread, which is thread 0. Header-only so
// that it never becomes part of a product library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "platform/ui/resource_zip.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/ui_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"
#include "uikit_ext/ui_startup.h"
#include "windows/main_form.h"

// What the test's forms did, kept outside them.
struct MainFormRecord {
  // Launcher messages that reached the handler, in order.
  std::vector<uint32_t> handled;
  // Times the form asked for the launcher's end.
  int quits = 0;
  // Forms destroyed.
  int destroyed = 0;
};

class TestMainForm : public MainForm {
 public:
  TestMainForm(LauncherContext& context, std::shared_ptr<MainFormRecord> record)
      : MainForm(context), record_(std::move(record)) {
    SetQuitAction([record = record_] { ++record->quits; });
  }
  ~TestMainForm() override { ++record_->destroyed; }

  int64_t HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam, bool& handled) override {
    const int64_t result = MainForm::HandleWindowMessage(message, wParam, lParam, handled);
    if (handled) record_->handled.push_back(message);
    return result;
  }

 private:
  std::shared_ptr<MainFormRecord> record_;
};

// Opens an archive like the built-in one, but with `replaced` (entry name
// -> bytes) in place of or beside its entries.
inline void ReplaceSkinFiles(const std::map<std::string, std::string>& replaced) {
  ui::ResourceError error = ui::ResourceError::kOk;
  std::unique_ptr<ui::ResourceZip> builtIn = ui::ResourceZip::OpenMemory(BuiltInSkinArchive(), &error);
  ASSERT_TRUE(builtIn);
  std::map<std::string, std::string> files;
  for (const std::string& name : builtIn->EntryNames()) {
    if (name.empty() || name.back() == '/') continue;
    std::string bytes;
    ASSERT_EQ(builtIn->ReadEntry(name, ui::kMaxResourceEntryBytes, &bytes), ui::ResourceError::kOk) << name;
    files[name] = bytes;
  }
  for (const auto& [name, bytes] : replaced) files[name] = bytes;
  ASSERT_EQ(ui::OpenResourceZip(ui_test::MakeZip(files)), ui::ResourceError::kOk);
  ui::MarkupCache::Clear();
  ui::ImageCache::Clear();
}

// Opens an archive like the built-in one, but with `skin` as
// "main/skin.xml".
inline void ReplaceMainSkin(const std::string& skin) {
  ReplaceSkinFiles({{"resources/themes/default/main/skin.xml", skin}});
}


class MainFormFixture : public ui_test::UiTest {
 protected:
  MainFormFixture() : inside_(scratch_.path()), noDisplay_("DISPLAY", nullptr) {}

  void SetUp() override {
    ASSERT_EQ(ui::OpenResourceZip(BuiltInSkinArchive()), ui::ResourceError::kOk);
    // The channel and image language as the launcher's start sets them.
    SetCurrentChannel(kChannel);
    SetImageLanguage("en");
    StartupUi(L"resources/", {}, L"themes/default", L"en");
  }

  void TearDown() override {
    if (form_ != nullptr && record_->destroyed == 0) {
      form_->CloseWithResult(0);
      loop_->RunUntilIdle();
    }
    GetDialogRequestHooks() = savedDialogHooks_;
    ShutdownUi();
    StringTable::Instance().Clear();
    SetCurrentChannel(savedChannel_);
    SetImageLanguage(savedImageLanguage_);
  }

  // A main window of the test's context, built from the shipped skin (or
  // from `skin` in its place), shown.
  TestMainForm* MakeForm(const std::string& skin = std::string()) {
    if (!skin.empty()) ReplaceMainSkin(skin);
    auto* form = new TestMainForm(context_, record_);
    EXPECT_TRUE(form->Create(nullptr, L"Launcher"));
    form->CenterWindow();
    form->ShowWindow(true, true);
    form_ = form;
    return form;
  }

  // Makes the current state one of this id and mode (on thread 1).
  void SetCurrentState(RegisteredTestThread& engine, StateId id, UpdateMode mode) {
    engine.Run([&] {
      context_.SetState(std::make_unique<FakeState>("current", id, mode, &log_));
      context_.DeleteRetiredStates();
    });
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedEnvironmentVariable noDisplay_;
  ScopedEngineHooks hooks_;
  const DialogRequestHooks savedDialogHooks_ = GetDialogRequestHooks();
  const std::string savedChannel_ = CurrentChannel();
  const std::string savedImageLanguage_ = ImageLanguage();
  EventLog log_;
  LauncherContext context_;
  std::shared_ptr<MainFormRecord> record_ = std::make_shared<MainFormRecord>();
  TestMainForm* form_ = nullptr;
};
