/*
 * Fills the pre-download confirmation with its two size texts and turns clicks, keys and the
 * system close into one answer. InitWindow finds the labels, mirrors the rows for Arabic and then
 * calls UpdateSizeTexts, which reads the context's size and asks the free-space hook. The input
 * handlers end in OnConfirm or OnCancel, which hand 1 or 0 to CloseAndDeliver.
 */
#include "windows/pre_dlc_form.h"

#include <filesystem>
#include <system_error>

#include "core/free_space.h"
#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "util/paths.h"
#include "windows/size_text.h"

PreDlcForm::PreDlcForm(LauncherContext& context) : context_(context) {
  NBASE_CHECK_THREAD(0);
}

void PreDlcForm::InitWindow() {
  NBASE_CHECK_THREAD(0);
  if (ui::Box* root = GetRoot() != nullptr ? GetRoot()->AsBox() : nullptr) {
    // One handler on the root hears the clicks that bubble up and tells the buttons apart by the
    // sender's name, so these names must match the skin's.
    root->AttachBubbledEvent(ui::EventType::kClick, ToWeakCallback([this](const ui::EventArgs& e) {
      const std::wstring& name = e.sender->GetName();
      if (name == L"btn_confirm") {
        OnConfirm();
      } else if (name == L"btn_cancel" || name == L"btn_close") {
        OnCancel();
      }
      return true;
    }));
  }
  textSizeValue_ = dynamic_cast<ui::Label*>(FindControl(L"text_size_value"));
  textSpaceValue_ = dynamic_cast<ui::Label*>(FindControl(L"text_space_value"));
  if (textSizeValue_ != nullptr) textSizeValue_->SetText(L"");
  if (textSpaceValue_ != nullptr) textSpaceValue_->SetText(L"");
  if (context_.GetSettings().languageType == kArabicLanguage) {
    MirrorRow(FindControl(L"size_box"), FindControl(L"text_size_title"), textSizeValue_);
    MirrorRow(FindControl(L"space_box"), FindControl(L"text_space_title"), textSpaceValue_);
  }
  if (ui::Control* confirm = FindControl(L"btn_confirm")) confirm->SetFocus();
  UpdateSizeTexts();
}

void PreDlcForm::MirrorRow(ui::Control* row, ui::Control* title, ui::Control* value) {
  ui::Box* box = row != nullptr ? row->AsBox() : nullptr;
  if (box == nullptr) return;
  box->SetHorAlign(ui::HorAlign::kRight);
  // The swap works with indexes inside one box, so both labels must be direct children of the row;
  // otherwise only the alignment changes.
  if (title == nullptr || value == nullptr || title->GetParent() != box || value->GetParent() != box) return;
  const int titleAt = box->GetItemIndex(title);
  const int valueAt = box->GetItemIndex(value);
  // A title at 0 and a value at 1 trade places. A row whose value already comes first is left
  // alone, so a repeated call does not swap it back.
  if (valueAt > titleAt) {
    box->SetItemIndex(value, static_cast<size_t>(titleAt));
    box->SetItemIndex(title, static_cast<size_t>(valueAt));
  }
}

void PreDlcForm::UpdateSizeTexts() {
  NBASE_CHECK_THREAD(0);
  if (textSizeValue_ != nullptr) textSizeValue_->SetText(FormatSizeText(context_.preDownload.preDownloadSize.load()));
  if (textSpaceValue_ == nullptr) return;
  // The relative folder made absolute: the drive the launcher itself runs
  // from, measured at its nearest existing folder.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(GetPreDownloadDir(), error).lexically_normal();
  uint64_t available = 0;
  const FreeSpaceHooks& hooks = GetFreeSpaceHooks();
  // A path error, an unset hook and a failed measurement all lead to the empty text, so no earlier
  // figure stays on show.
  if (!error && hooks.measure && hooks.measure(os::Utf8ToWide(folder.string()), &available)) {
    textSpaceValue_->SetText(FormatSizeText(available));
  } else {
    textSpaceValue_->SetText(L"");
  }
}

void PreDlcForm::OnConfirm() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(1);
}

void PreDlcForm::OnCancel() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(0);
}

bool PreDlcForm::OnSysCommand(int64_t command) {
  NBASE_CHECK_THREAD(0);
  // Closing goes through OnCancel so that the opener still gets its 0.
  if (command != ui::kScClose) return false;
  OnCancel();
  return true;
}

bool PreDlcForm::OnKeyDown(int key, uint32_t /*modifiers*/) {
  NBASE_CHECK_THREAD(0);
  if (key == ui::kKeyEscape) {
    OnCancel();
  } else if (key == ui::kKeyReturn) {
    OnConfirm();
  }
  return false;
}
