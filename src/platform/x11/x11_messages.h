// Window messages between processes: a message number with two integer
// parameters, and copy-data (a block of bytes with a data kind), carried
// over the X server.
//
// A message is a ClientMessage of type "_VHT_WINDOW_MESSAGE", format 32,
// sent to the target window. Copy-data bytes go into a property of the
// sender's window first ("_VHT_COPYDATA_<slot>", type "_VHT_COPYDATA");
// then a message with number kCopyDataMessage names that property and the
// kind. The receiver takes the bytes out of the property, deleting it.
//
//   os::SendWindowMessage(game_window, 2527, 0, 1, main_window);
//   os::SendCopyData(launcher_window, my_window, 0, record);
//
//   // in the receiver's event handling, for an event on `display`:
//   if (auto m = os::ParseWindowMessageEvent(display, event)) {
//     if (m->message == os::kCopyDataMessage) { auto data = os::TakeCopyData(display, *m); ... }
//     else Handle(*m);
//   }
//
// Sending never waits for the receiving client: the X server queues the
// event for it, so a game window that stopped handling events cannot stall
// the sender; the only wait is one round trip to the server, which reports
// whether the target still exists. Nothing tells the sender whether the
// receiver handled the message.
//
// Outside input: the receiver accepts only events of the message type in
// format 32; copy-data is read only from a property named like the slots
// above, of the copy-data type, at most kMaxCopyDataBytes long. Any client
// of the X server may send messages; what a number means is for the
// receiving window to check.
//
// Thread rules: as in x11_window.h. `display` null means the calling
// thread's own connection; a given connection must belong to the calling
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/x11_display.h"

union _XEvent;

namespace os {

// The message number of copy-data notices (the system's copy-data number).
inline constexpr uint32_t kCopyDataMessage = 0x004A;
// The largest copy-data block sent or accepted.
inline constexpr size_t kMaxCopyDataBytes = 64 * 1024;
// Copy-data properties a sending process cycles through; up to this many
// copy-data blocks of one process may be on their way at the same time.
inline constexpr unsigned kCopyDataSlots = 16;

inline constexpr char kWindowMessageType[] = "_VHT_WINDOW_MESSAGE";
inline constexpr char kCopyDataType[] = "_VHT_COPYDATA";
inline constexpr char kCopyDataPropertyPrefix[] = "_VHT_COPYDATA_";

// One message as sent and as received. The parameters travel as 48-bit
// signed values: values outside [-2^47, 2^47) arrive with their upper bits
// cut off. Sizes, counts, window handles and atoms all fit.
struct WindowMessage {
  uint32_t message = 0;
  int64_t wparam = 0;
  int64_t lparam = 0;
  WindowHandle sender = kNoWindow;  // kNoWindow when the sender gave none
};

// A received copy-data block.
struct CopyData {
  WindowHandle sender = kNoWindow;
  uint64_t kind = 0;
  std::vector<uint8_t> bytes;
};

// The five 32-bit words of the ClientMessage: number, the low halves of
// wparam and lparam, the sender, and bits 32 to 47 of wparam (low 16 bits)
// and lparam (high 16 bits). Pure functions.
using MessageWords = std::array<uint32_t, 5>;
MessageWords EncodeMessageWords(const WindowMessage& message);
WindowMessage DecodeMessageWords(const MessageWords& words);

// Sends the message to `target`. False when there is no X server or the
// target does not exist.
bool SendWindowMessage(WindowHandle target, uint32_t message, int64_t wparam, int64_t lparam,
                       WindowHandle sender = kNoWindow, _XDisplay* display = nullptr);

// Sends `bytes` with `kind` (up to 2^47) from `sender`, whose window holds
// them until the receiver takes them: the sender window must live until
// then. False when there is no X server, either window does not exist,
// `bytes` exceeds kMaxCopyDataBytes or the kind does not fit.
bool SendCopyData(WindowHandle target, WindowHandle sender, uint64_t kind,
                  std::span<const uint8_t> bytes, _XDisplay* display = nullptr);

// The message `event` carries when it is one of ours, received on
// `display`; nullopt for every other event. A copy-data notice comes out
// as number kCopyDataMessage with wparam = kind and lparam = the property.
std::optional<WindowMessage> ParseWindowMessageEvent(_XDisplay* display, const _XEvent& event);

// The bytes of a copy-data notice, taken out of the sender's property
// (which is deleted). nullopt when the notice is not one, names no
// copy-data slot, or the property is gone, of the wrong type or too large.
std::optional<CopyData> TakeCopyData(_XDisplay* display, const WindowMessage& notice);

}  // namespace os
