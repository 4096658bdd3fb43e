// Events of the kit's controls: input the window hands to a control (mouse,
// keys, focus) and notices a control raises (click, select, text change).
// Handlers attached to a control see its events first; the event then
// bubbles to the handlers each ancestor attached for events of its
// descendants, up to the window's root. A handler returning false stops it.
//
//   button->AttachClick([](const ui::EventArgs& e) { Start(); return true; });
//   root->AttachBubbledEvent(ui::EventType::kClick, [this](const ui::EventArgs& e) {
//     if (e.sender->GetName() == L"btn_close") Close();
//     return true;
//   });
//
// Thread rules: Runs on thread 0, like the controls.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/geometry.h"

namespace ui {

class Control;

enum class EventType {
  kAll,  // AttachEvent/AttachBubbledEvent: every type
  // input, from the window
  kMouseEnter,
  kMouseLeave,
  kMouseMove,
  kMouseHover,
  kButtonDown,
  kButtonUp,
  kDoubleClick,
  kRButtonDown,
  kRButtonUp,
  kMouseWheel,
  kKeyDown,
  kKeyUp,
  kChar,
  kSetFocus,
  kKillFocus,
  // notices, raised by controls
  kClick,
  kSelect,
  kUnselect,
  kTabSelect,
  kTextChange,
  kReturn,
  kValueChange,
  kScrollChange,
  kVisibleChange,
};

// Key codes the kit uses (the launcher's and the system's virtual keys).
enum KeyCode : int {
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyEscape = 0x1B,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyDelete = 0x2E,
  kKeyA = 0x41,
  kKeyC = 0x43,
  kKeyV = 0x56,
  kKeyX = 0x58,
  kKeyF4 = 0x73,
};

enum Modifier : uint32_t {
  kModShift = 1u << 0,
  kModControl = 1u << 1,
  kModAlt = 1u << 2,
};

struct EventArgs {
  EventType type = EventType::kAll;
  Control* sender = nullptr;  // the control the event is about
  Point pt;                   // mouse events: client coordinates
  int key = 0;                // kKeyDown/kKeyUp: KeyCode; kChar: the character
  uint32_t modifiers = 0;     // Modifier bits
  int wheelDelta = 0;        // kMouseWheel: positive away from the user
  int64_t wparam = 0;         // notice-specific (kSelect: new index; kTabSelect: new, lparam old)
  int64_t lparam = 0;
};

using EventCallback = std::function<bool(const EventArgs&)>;

}  // namespace ui
