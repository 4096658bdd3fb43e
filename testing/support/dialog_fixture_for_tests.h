// Test support for the dialogs: thread 0 is the test's thread with a
// headless loop, the skin archive built into the program is open and the
// kit started on it in English, the dialog seam's hooks are the windows'
// own, and a plain kit window of the test's (1340 x 750 at 100 %, placed at
// 100, 60) is the main window of a context of the test's, which records
// the messages posted to it.
//
//   class MsgBoxTest : public DialogFixture {};
//   TEST_F(MsgBoxTest, Shows) {
//     ShowMsgBox(context_, os::kNoWindow, L"STRING_NOTICE", ...);
//     loop_->RunUntilIdle();
//     MsgBox* box = OpenForm<MsgBox>();
//   }
//
// Thread rules: the test's own thread, which is thread 0. Header-only so
// that it never becomes part of a product library.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/base/thread_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/dpi.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/host/headless_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window_list.h"
#include "testing/support/ui_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_startup.h"
#include "windows/dialog_boxes.h"

// What a result callback got, and what it saw when it ran.
struct Answers {
  struct One {
    int value;
    int thread;
    bool ownerEnabled;
    bool formGone;
  };
  std::vector<One> got;

  // A callback that records its answer, whether `owner` (may be null) was
  // enabled and whether no window of class `formClass` was alive then.
  std::function<void(int)> Callback(ui::Window* owner, const std::wstring& formClass) {
    return [this, owner, formClass](int value) {
      bool gone = true;
      for (ui::Window* w : ui::GetWindowList()) gone = gone && w->GetWindowClassName() != formClass;
      got.push_back(
          {value, nbase::ThreadRegistry::CurrentThreadId(), owner != nullptr && owner->IsWindowEnabled(), gone});
    };
  }
  std::vector<int> Values() const {
    std::vector<int> values;
    for (const One& one : got) values.push_back(one.value);
    return values;
  }
};

// The kit on the built-in skin archive in English, with the windows' dialog
// hooks; the host platform is in place before. StopDialogUi undoes it once
// the windows are gone and restores `savedHooks`.
inline void StartDialogUi() {
  EXPECT_EQ(ui::OpenResourceZip(BuiltInSkinArchive()), ui::ResourceError::kOk);
  StartupUi(L"resources/", {}, L"themes/default", L"en");
  InstallDialogHooks();
}
inline void StopDialogUi(const DialogRequestHooks& savedHooks) {
  GetDialogRequestHooks() = savedHooks;
  ShutdownUi();
  StringTable::Instance().Clear();
  ui::SetTextLookup(nullptr);
  ui::SetDpiScale(100);
  ui::SetHostPlatform(nullptr);
}

class DialogFixture : public ::testing::Test {
 protected:
  // `dpi` of the headless screen: 96 for 100 %, 144 for 150 %.
  explicit DialogFixture(int dpi = 96)
      : loop_(std::make_shared<ui::HeadlessLoop>()), thread0_(loop_), savedHooks_(GetDialogRequestHooks()) {
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>(ui::Rect{0, 0, 2400, 1400}, dpi));
    StartDialogUi();
    owner_ = ui_test::MakeWindow(R"(<VBox bkcolor="#FF1B2A3C"/>)",
                                 ui::Size{ui::ScaleValue(1340), ui::ScaleValue(750)});
    owner_->MoveWindow(100, 60);
    context_.SetMainWindowTarget(owner_->GetHWND(), [this](uint32_t message, int64_t wParam, int64_t lParam) {
      mainWindowMessages_.push_back({message, wParam, lParam});
    });
  }
  ~DialogFixture() override {
    // Whatever is still open closes before the kit goes.
    for (ui::Window* w : ui::GetWindowList()) {
      if (w != owner_.get()) w->CloseWithResult(0);
    }
    loop_->RunUntilIdle();
    context_.SetMainWindowTarget(os::kNoWindow, nullptr);
    owner_.reset();
    loop_->RunUntilIdle();
    StopDialogUi(savedHooks_);
  }

  // The newest open window of type Form, or null.
  template <typename Form>
  Form* OpenForm() {
    std::vector<ui::Window*> windows = ui::GetWindowList();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      auto* form = dynamic_cast<Form*>(*it);
      if (form != nullptr && !form->IsClosing()) return form;
    }
    return nullptr;
  }
  template <typename Form>
  size_t OpenFormCount() {
    size_t count = 0;
    for (ui::Window* w : ui::GetWindowList()) count += dynamic_cast<Form*>(w) != nullptr && !w->IsClosing();
    return count;
  }

  static std::wstring TextOf(ui::Window* form, const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(form->FindControl(name));
    return label != nullptr ? label->GetText() : L"<missing>";
  }
  static void Click(ui::Window* form, const wchar_t* name) {
    ui::Control* control = form->FindControl(name);
    ASSERT_NE(control, nullptr);
    form->ArrangeIfNeeded();
    ui::SendClick(*form, ui_test::CenterOf(control));
  }

  struct Message {
    uint32_t number;
    int64_t wParam;
    int64_t lParam;
  };
  size_t RefreshCount() const {
    size_t n = 0;
    for (const Message& m : mainWindowMessages_) n += m.number == kMsgRefresh;
    return n;
  }

  std::shared_ptr<ui::HeadlessLoop> loop_;
  ui::HeadlessLoop::ScopedThread0 thread0_;
  const DialogRequestHooks savedHooks_;
  LauncherContext context_;
  std::unique_ptr<ui::Window> owner_;
  std::vector<Message> mainWindowMessages_;
};
