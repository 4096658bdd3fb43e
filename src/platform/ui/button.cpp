/*
 * Turns mouse events into clicks and selection changes for buttons, check boxes and options.
 * HandleEvent tracks the press through the control state and the window's mouse capture, and a
 * release inside the control calls the virtual Activate. The selectable kinds change their
 * selection there first and then raise kClick, so handlers see the new state. Options also
 * register with their window under a group name, which is how one finds the others to deselect.
 */
#include "platform/ui/button.h"

#include "platform/ui/dpi.h"
#include "platform/ui/text_style.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
// The three tables share one order, normal, hot, pushed, disabled, and the index also picks the
// slot in the member arrays. Slot 0 is the fallback when painting, so the order must not change.
constexpr std::wstring_view kSelectedImageNames[4] = {L"selectednormalimage", L"selectedhotimage",
                                                       L"selectedpushedimage", L"selecteddisabledimage"};
constexpr std::wstring_view kSelectedForeNames[4] = {L"selectedforenormalimage", L"selectedforehotimage",
                                                      L"selectedforepushedimage", L"selectedforedisabledimage"};
constexpr std::wstring_view kSelectedColorNames[4] = {L"selectednormalcolor", L"selectedhotcolor",
                                                       L"selectedpushedcolor", L"selecteddisabledcolor"};
}  // namespace

template <typename Base>
ButtonTemplate<Base>::ButtonTemplate() {
  this->textStyle_ = kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis;
  // Scaled once, with the scale in force when the button is made.
  this->textPadding_ = ScaleInsets(Insets{0, 0, 0, 5});
}

template <typename Base>
void ButtonTemplate<Base>::Activate() {
  if (!this->IsEnabled()) return;
  this->FireEvent(EventType::kClick);
}

// A press sets kPushed and captures the mouse; the release clicks only if the state is still
// kPushed and the point is inside. Dragging out drops the state to kNormal, and dragging back in
// restores it.
template <typename Base>
void ButtonTemplate<Base>::HandleEvent(const EventArgs& args) {
  // A disabled button drops every event, so nothing reaches the label either.
  if (!this->IsEnabled()) return;
  Window* window = this->GetWindow();
  bool captured = window && window->GetCaptureControl() == this;
  switch (args.type) {
    case EventType::kButtonDown:
    // The second press of a quick pair arrives as a double click; taking it as a press lets both
    // releases click.
    case EventType::kDoubleClick:
      this->SetState(ControlState::kPushed);
      if (window) window->SetCapture(this);
      break;
    case EventType::kButtonUp:
      // Capture is given up before Activate, so click handlers run with the mouse free.
      if (captured) window->ReleaseCapture();
      if (this->GetState() == ControlState::kPushed) {
        bool inside = this->GetPos().Contains(args.pt);
        this->SetState(inside ? ControlState::kHot : ControlState::kNormal);
        // Comes last, as a handler may destroy the button; nothing after it touches a member.
        if (inside) Activate();
      }
      break;
    case EventType::kMouseMove:
      if (captured) {
        this->SetState(this->GetPos().Contains(args.pt) ? ControlState::kPushed : ControlState::kNormal);
      }
      break;
    case EventType::kMouseEnter:
      // During a press the move events decide the state; kHot here would overwrite kPushed and
      // lose the click.
      if (!captured) this->SetState(ControlState::kHot);
      break;
    case EventType::kMouseLeave:
      if (!captured) this->SetState(ControlState::kNormal);
      break;
    default:
      LabelTemplate<Base>::HandleEvent(args);
      break;
  }
}

template <typename Base>
void CheckBoxTemplate<Base>::Selected(bool selected, bool triggerEvent) {
  // No change means no repaint and no event, so a handler may set the same value again without
  // looping.
  if (selected_ == selected) return;
  selected_ = selected;
  this->Invalidate();
  if (triggerEvent) this->FireEvent(selected ? EventType::kSelect : EventType::kUnselect);
}

template <typename Base>
void CheckBoxTemplate<Base>::Activate() {
  if (!this->IsEnabled()) return;
  // A kSelect or kUnselect handler may destroy this control, so the token is asked before the
  // object is used again for kClick.
  auto alive = this->AliveToken();
  Selected(!selected_, true);
  if (alive()) ButtonTemplate<Base>::Activate();
}

template <typename Base>
void CheckBoxTemplate<Base>::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  for (int s = 0; s < 4; ++s) {
    if (name == kSelectedImageNames[s]) {
      selectedImages_[s].Set(value);
      this->Invalidate();
      return;
    }
    if (name == kSelectedForeNames[s]) {
      selectedForeImages_[s].Set(value);
      this->Invalidate();
      return;
    }
    if (name == kSelectedColorNames[s]) {
      selectedColors_[s] = std::wstring(value);
      this->Invalidate();
      return;
    }
  }
  if (name == L"selected") {
    // Markup sets the starting state without raising an event. The call is virtual, so an option
    // runs its group handling.
    Selected(ParseBool(value), false);
  } else if (name == L"selectedtextcolor") {
    selectedTextColor_ = std::wstring(value);
    this->Invalidate();
  } else {
    ButtonTemplate<Base>::ApplyMarkupAttribute(name, value);
  }
}

template <typename Base>
void CheckBoxTemplate<Base>::ClearImageCache() {
  ButtonTemplate<Base>::ClearImageCache();
  for (ImageSlot& s : selectedImages_) s.Drop();
  for (ImageSlot& s : selectedForeImages_) s.Drop();
}

template <typename Base>
void CheckBoxTemplate<Base>::PaintStateColors(RenderContext& ctx) {
  bool any = false;
  for (const std::wstring& c : selectedColors_) any = any || !c.empty();
  if (!selected_ || !any) {
    ButtonTemplate<Base>::PaintStateColors(ctx);
    return;
  }
  std::wstring colors[4];
  // With only normal and pushed given, hot and disabled take the normal colour.
  for (int s = 0; s < 4; ++s) colors[s] = selectedColors_[s].empty() ? selectedColors_[0] : selectedColors_[s];
  this->PaintStateLook(ctx, colors, nullptr);
}

template <typename Base>
void CheckBoxTemplate<Base>::PaintStateImages(RenderContext& ctx) {
  bool any = false;
  for (const ImageSlot& s : selectedImages_) any = any || !s.empty();
  if (!selected_ || !any) {
    ButtonTemplate<Base>::PaintStateImages(ctx);
    return;
  }
  // Missing selected state images fall back to the selected normal one.
  ImageSlot images[4];
  for (int s = 0; s < 4; ++s) images[s] = selectedImages_[s].empty() ? selectedImages_[0] : selectedImages_[s];
  this->PaintStateLook(ctx, nullptr, images);
  // Painted second, so the foreground lies over the selected image.
  this->PaintStateLook(ctx, nullptr, selectedForeImages_);
}

template <typename Base>
std::wstring CheckBoxTemplate<Base>::CurrentTextColor() const {
  if (selected_ && !selectedTextColor_.empty()) return selectedTextColor_;
  return ButtonTemplate<Base>::CurrentTextColor();
}

template <typename Base>
OptionTemplate<Base>::~OptionTemplate() {
  // The window's group list holds plain pointers, so the option must leave it before it is gone.
  if (Window* w = this->GetWindow(); w && !group_.empty()) w->RemoveOptionGroup(group_, this);
}

template <typename Base>
void OptionTemplate<Base>::SetGroup(std::wstring_view group) {
  Window* w = this->GetWindow();
  // Leaves the old group while group_ still holds its name. Without a window only the name is
  // stored, and SetWindow registers it later.
  if (w && !group_.empty()) w->RemoveOptionGroup(group_, this);
  group_ = std::wstring(group);
  if (w && !group_.empty()) w->AddOptionGroup(group_, this);
}

template <typename Base>
void OptionTemplate<Base>::SetWindow(Window* window, Box* parent) {
  Window* old = this->GetWindow();
  // Leaves the old window before the base call replaces it and joins the new one after. A change
  // of parent within one window skips both, so the option is not listed twice.
  if (old != window && old && !group_.empty()) old->RemoveOptionGroup(group_, this);
  CheckBoxTemplate<Base>::SetWindow(window, parent);
  if (old != window && window && !group_.empty()) window->AddOptionGroup(group_, this);
}

template <typename Base>
void OptionTemplate<Base>::Selected(bool selected, bool triggerEvent) {
  if (this->selected_ == selected) return;
  Window* w = this->GetWindow();
  if (selected && w && !group_.empty()) {
    if (const std::vector<Control*>* members = w->GetOptionGroup(group_)) {
      // Handlers run inside the loop and may change the group, so it walks a copy of the list.
      std::vector<Control*> copy = *members;
      for (Control* c : copy) {
        if (c == this) continue;
        // Members are switched off before this one is switched on, so kUnselect comes before
        // kSelect. Passing false skips the group loop in the member, which ends the recursion.
        if (auto* s = dynamic_cast<Selectable*>(c); s && s->IsSelected()) s->Selected(false, triggerEvent);
      }
    }
  }
  CheckBoxTemplate<Base>::Selected(selected, triggerEvent);
}

template <typename Base>
void OptionTemplate<Base>::Activate() {
  if (!this->IsEnabled()) return;
  auto alive = this->AliveToken();
  // A grouped option stays selected when clicked again and raises only kClick; one without a group
  // toggles.
  if (!group_.empty()) Selected(true, true);
  else Selected(!this->selected_, true);
  // Calls the button's version directly, since the check box's would toggle the selection a second
  // time.
  if (alive()) ButtonTemplate<Base>::Activate();
}

template <typename Base>
void OptionTemplate<Base>::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"group") {
    SetGroup(value);
  } else {
    CheckBoxTemplate<Base>::ApplyMarkupAttribute(name, value);
  }
}

// The member bodies live in this source file, so another Base needs its lines here and matching
// extern lines in the header, or linking fails.
template class ButtonTemplate<Control>;
template class ButtonTemplate<Box>;
template class CheckBoxTemplate<Control>;
template class CheckBoxTemplate<Box>;
template class OptionTemplate<Control>;
template class OptionTemplate<Box>;

}  // namespace ui
