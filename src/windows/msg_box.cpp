/*
 * Shows a modal message box with one or two answer buttons and hands the choice to a callback as 1
 * for yes or 0 for no. Texts are set first, since Show creates the window through ModalForm::Open
 * and InitWindow copies them into the skin's controls during that creation. The yes and no
 * buttons, Escape and the system close command end in CloseAndDeliver, whose first close wins, so
 * a second click while the box is closing delivers nothing. On the way out OnModalClose updates
 * the shared context.
 */
#include "windows/msg_box.h"

#include <utility>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "windows/card_height.h"
#include "windows/text_slot.h"

namespace {

constexpr ui::ControlState kAllStates[] = {ui::ControlState::kNormal, ui::ControlState::kHot,
                                           ui::ControlState::kPushed, ui::ControlState::kDisabled};

}  // namespace

MsgBox::MsgBox(LauncherContext* context, bool countsAsOpen) : context_(context), countsAsOpen_(countsAsOpen) {
  NBASE_CHECK_THREAD(0);
}

void MsgBox::SetTitle(std::wstring text, bool isId) {
  NBASE_CHECK_THREAD(0);
  title_ = TextSlot{std::move(text), isId};
}

void MsgBox::SetContent(std::wstring text, bool isId) {
  NBASE_CHECK_THREAD(0);
  content_ = TextSlot{std::move(text), isId};
}

void MsgBox::SetDetail(std::wstring text, bool isId) {
  NBASE_CHECK_THREAD(0);
  detail_ = TextSlot{std::move(text), isId};
}

// One flag covers both buttons, so they are either both literal texts or both string ids, and the
// later of this and SetButtonTextIds wins. An empty text hides its button in InitWindow.
void MsgBox::SetButtonTexts(std::wstring noText, std::wstring yesText) {
  NBASE_CHECK_THREAD(0);
  buttonsAreIds_ = false;
  noText_ = std::move(noText);
  yesText_ = std::move(yesText);
}

void MsgBox::SetButtonTextIds(std::wstring noId, std::wstring yesId) {
  NBASE_CHECK_THREAD(0);
  buttonsAreIds_ = true;
  noText_ = std::move(noId);
  yesText_ = std::move(yesId);
}

bool MsgBox::Show(std::unique_ptr<MsgBox> box, ui::Window* owner, std::function<void(int answer)> callback,
                  bool swapStyles) {
  NBASE_CHECK_THREAD(0);
  MsgBox* raw = box.get();
  // Open takes ownership and the box may be deleted before it returns, so the raw pointer is used
  // again only after this token confirms it.
  auto alive = raw->ToWeakCallback([] { return true; });
  if (!ModalForm::Open(std::move(box), owner, std::move(callback))) return false;
  if (!alive()) return true;
  // Counted only after Open succeeded, so a box that could not be created is not counted as shown.
  if (raw->countsAsOpen_ && raw->context_ != nullptr) raw->context_->windowFlags.NoteMsgBoxShown();
  if (swapStyles) raw->SwapButtonStyles();
  return true;
}

void MsgBox::InitWindow() {
  NBASE_CHECK_THREAD(0);
  if (ui::Box* root = GetRoot() != nullptr ? GetRoot()->AsBox() : nullptr) {
    // Clicks bubble up to the root, so one handler serves all the buttons, told apart by their
    // skin names; the close button answers no.
    root->AttachBubbledEvent(ui::EventType::kClick, ToWeakCallback([this](const ui::EventArgs& e) {
      const std::wstring& name = e.sender->GetName();
      if (name == L"btn_no" || name == L"btn_close") {
        OnNo();
      } else if (name == L"btn_yes") {
        OnYes();
      }
      return true;
    }));
  }
  ApplyTextSlot(FindControl(L"title"), title_);
  ApplyTextSlot(FindControl(L"content"), content_);
  ApplyTextSlot(FindControl(L"detail"), detail_);

  auto* yes = dynamic_cast<ui::Button*>(FindControl(L"btn_yes"));
  auto* no = dynamic_cast<ui::Button*>(FindControl(L"btn_no"));
  if (yes != nullptr && no != nullptr) {
    ApplyTextSlot(yes, TextSlot{yesText_, buttonsAreIds_});
    ApplyTextSlot(no, TextSlot{noText_, buttonsAreIds_});
    yes->SetVisible(!yesText_.empty());
    no->SetVisible(!noText_.empty());
    // Yes takes the focus when it has a text, otherwise no does.
    if (!yesText_.empty()) {
      yes->SetFocus();
    } else if (!noText_.empty()) {
      no->SetFocus();
    }
  }
  AdjustHeightToContent();
}

void MsgBox::AdjustHeightToContent() {
  NBASE_CHECK_THREAD(0);
  ui::Control* card = FindControl(L"card");
  ui::Box* box = card != nullptr ? card->AsBox() : nullptr;
  if (box == nullptr) return;
  // The skin's height is kept from the first call, so a repeated call measures from it and not
  // from a card already enlarged.
  if (skinCardHeight_ <= 0) skinCardHeight_ = card->GetFixedHeight();
  const int h = skinCardHeight_;
  if (h <= 0) return;

  int ownerClient = 0;
  if (ui::Window* owner = GetOwner()) ownerClient = owner->GetClientRect().height();
  const int upper = FitCardHeight(h, ownerClient, 2 * h);
  const ui::Insets& padding = box->GetLayout()->padding();
  const ui::Size inner{card->GetFixedWidth() - padding.left - padding.right, upper - padding.top - padding.bottom};
  int content = padding.top + padding.bottom;
  for (size_t i = 0; i < box->GetCount(); ++i) {
    ui::Control* child = box->GetItemAt(i);
    // Stretched children take whatever space is left and have no height of their own to add. With
    // paddings of 20 and 20, one child 30 high with margins of 5 and 5 gives 80.
    if (!child->IsVisible() || child->GetFixedHeight() == ui::kSizeStretch) continue;
    content += child->EstimateSize(inner).cy + child->GetMargin().top + child->GetMargin().bottom;
  }
  const int height = FitCardHeight(h, ownerClient, content);
  if (height != h && height != card->GetFixedHeight()) {
    card->SetFixedHeight(height, false);
    card->Arrange();
  }
}

// Exchanges only images and text colours; names, texts and answers stay with their buttons. Both
// old values are read before either is written.
void MsgBox::SwapButtonStyles() {
  auto* yes = dynamic_cast<ui::Button*>(FindControl(L"btn_yes"));
  auto* no = dynamic_cast<ui::Button*>(FindControl(L"btn_no"));
  if (yes == nullptr || no == nullptr) return;
  for (ui::ControlState state : kAllStates) {
    const std::wstring yesImage = yes->GetStateImage(state);
    const std::wstring noImage = no->GetStateImage(state);
    yes->SetStateImage(state, noImage);
    no->SetStateImage(state, yesImage);
    const std::wstring yesColor = yes->GetStateTextColor(state);
    const std::wstring noColor = no->GetStateTextColor(state);
    yes->SetStateTextColor(state, noColor);
    no->SetStateTextColor(state, yesColor);
  }
  for (ui::Button* button : {yes, no}) {
    button->Invalidate();
    // An automatically sized button may change size with its new image, so it needs a new layout
    // as well as a repaint.
    if (button->GetFixedWidth() == ui::kSizeAuto || button->GetFixedHeight() == ui::kSizeAuto) button->Arrange();
  }
}

void MsgBox::OnYes() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(1);
}

void MsgBox::OnNo() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(0);
}

bool MsgBox::OnSysCommand(int64_t command) {
  NBASE_CHECK_THREAD(0);
  if (command != ui::kScClose) return false;
  OnNo();
  // Reporting the command as handled keeps the kit from running its own close, which would drop
  // the callback.
  return true;
}

bool MsgBox::OnKeyDown(int key, uint32_t /*modifiers*/) {
  NBASE_CHECK_THREAD(0);
  if (key == ui::kKeyEscape) OnNo();
  return false;
}

// Runs before the owner is enabled again and before CloseAndDeliver posts the answer. The refresh
// is requested even for a box that doesn't count as open.
void MsgBox::OnModalClose() {
  NBASE_CHECK_THREAD(0);
  if (context_ == nullptr) return;
  if (countsAsOpen_) context_->windowFlags.NoteMsgBoxGone();
  context_->PostMainWindowMessage(kMsgRefresh, 0, 0);
}
