/*
 * Keeps the texts, the options and the preset index in members until InitWindow builds the
 * controls from them, so a setter called after that changes no control. Selecting an option only
 * updates selected_; OK and the system close command hand that index to CloseAndDeliver, while Esc
 * and the close button end the box without one.
 */
#include "windows/options_box.h"

#include <memory>
#include <utility>

#include "platform/base/thread_check.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/text_style.h"
#include "windows/text_slot.h"

void OptionsBox::SetContent(std::wstring text, bool isId) {
  NBASE_CHECK_THREAD(0);
  content_ = TextSlot{std::move(text), isId};
}

void OptionsBox::SetOptions(std::wstring groupName, std::vector<std::wstring> options, bool areIds) {
  NBASE_CHECK_THREAD(0);
  groupName_ = std::move(groupName);
  options_ = std::move(options);
  optionsAreIds_ = areIds;
}

void OptionsBox::SetOkText(std::wstring text, bool isId) {
  NBASE_CHECK_THREAD(0);
  ok_ = TextSlot{std::move(text), isId};
}

void OptionsBox::Confirm() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(selected_);
}

void OptionsBox::InitWindow() {
  NBASE_CHECK_THREAD(0);
  if (ui::Box* root = GetRoot() != nullptr ? GetRoot()->AsBox() : nullptr) {
    // Clicks of the child controls bubble up to the root, so one handler tells the two buttons
    // apart by name; a click on an option matches neither.
    root->AttachBubbledEvent(ui::EventType::kClick, ToWeakCallback([this](const ui::EventArgs& e) {
      const std::wstring& name = e.sender->GetName();
      if (name == L"btn_ok") {
        Confirm();
      } else if (name == L"btn_close") {
        CloseWithoutResult();
      }
      return true;
    }));
  }
  ApplyTextSlot(FindControl(L"content"), content_);

  ui::Control* list = FindControl(L"option_vlist");
  if (ui::Box* options = list != nullptr ? list->AsBox() : nullptr) {
    for (size_t i = 0; i < options_.size(); ++i) {
      auto option = std::make_unique<ui::Option>();
      option->SetClass(L"btn_radio");
      // The text beside the radio mark, not centred in the list's width as
      // a button's is.
      option->SetTextStyle(option->GetTextStyle() & ~ui::kTextCenter);
      option->SetGroup(groupName_);
      ApplyTextSlot(option.get(), TextSlot{options_[i], optionsAreIds_});
      ui::Option* added = static_cast<ui::Option*>(options->AddAt(std::move(option), i));
      if (added == nullptr) continue;
      // With selected_ at 1 and two options, option 0 gets false and option 1 true. The select
      // handler is attached only afterwards, so the preset does not run it.
      added->Selected(static_cast<int>(i) == selected_, false);
      added->SetName(std::to_wstring(i));
      // The options live inside the box: their handlers may refer to it.
      // The index is the one the option's name holds.
      added->AttachSelect([this, index = static_cast<int>(i)](const ui::EventArgs&) {
        selected_ = index;
        return true;
      });
    }
  }

  auto* ok = dynamic_cast<ui::Button*>(FindControl(L"btn_ok"));
  if (ok == nullptr) return;
  ApplyTextSlot(ok, ok_);
  ok->SetFocus();
}

bool OptionsBox::OnSysCommand(int64_t command) {
  NBASE_CHECK_THREAD(0);
  if (command != ui::kScClose) return false;
  Confirm();
  return true;
}

bool OptionsBox::OnKeyDown(int key, uint32_t /*modifiers*/) {
  NBASE_CHECK_THREAD(0);
  if (key != ui::kKeyEscape) return false;
  CloseWithoutResult();
  return true;
}
