/*
 * Packs window messages into X ClientMessage events and unpacks them, and moves copy-data through
 * properties on the sender's window. A send checks its arguments, encodes five 32-bit words, posts
 * the event and syncs inside an error trap, so a missing target comes back as false. Copy-data
 * first stores the bytes in one of a few rotating slot properties, then posts a notice naming that
 * property. On the receiving side ParseWindowMessageEvent filters and decodes, and TakeCopyData
 * checks the notice before it reads and deletes the property. The slot counter is the only state
 * shared between threads.
 */
#include "platform/x11/x11_messages.h"

#include <X11/Xlib.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/x11/x11_error_trap.h"

namespace os {
namespace {

// Half of the 48-bit signed range: a value from here up would arrive negative.
constexpr int64_t kParameterLimit = int64_t{1} << 47;

// A handle travels in one 32-bit word, so a larger one would be cut to a different window.
bool Plausible(WindowHandle window) { return window != kNoWindow && window <= 0xFFFFFFFFul; }

// Bits 0..47 of a two's-complement value, sign-extended back from bit 47.
int64_t Join48(uint32_t low, uint32_t high16) {
  // For -3 the halves are 0xFFFFFFFD and 0xFFFF. Bit 47 is set, so the upper 16 bits are filled
  // with ones and the result is -3 again. For 5000000000 they are 0x2A05F200 and 1, and nothing is
  // filled in.
  uint64_t bits = (static_cast<uint64_t>(high16 & 0xFFFFu) << 32) | low;
  if ((bits & (uint64_t{1} << 47)) != 0) bits |= ~((uint64_t{1} << 48) - 1);
  return static_cast<int64_t>(bits);
}

std::atomic<unsigned> g_next_copy_data_slot{0};

std::string SlotPropertyName(unsigned slot) {
  return std::string(kCopyDataPropertyPrefix) + std::to_string(slot);
}

// True when `name` is one of the copy-data slot property names.
bool IsSlotPropertyName(std::string_view name) {
  std::string_view prefix = kCopyDataPropertyPrefix;
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  std::string_view digits = name.substr(prefix.size());
  // Only the spelling SlotPropertyName produces counts: 3 passes, but 03 does not.
  if (digits.size() > 1 && digits[0] == '0') return false;
  unsigned slot = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
  // The whole rest must be digits and below kCopyDataSlots, so 15 passes while 16, 3x and an
  // overflowing number fail.
  return error == std::errc() && end == digits.data() + digits.size() && slot < kCopyDataSlots;
}

bool PostWords(Display* display, WindowHandle target, const MessageWords& words) {
  Atom type = XInternAtom(display, kWindowMessageType, False);
  if (type == None) return false;
  XEvent event;
  std::memset(&event, 0, sizeof(event));
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (size_t i = 0; i < words.size(); ++i) event.xclient.data.l[i] = static_cast<long>(words[i]);
  // With no event mask the server delivers to the client that created the target window. A nonzero
  // result only means the event was queued for sending; a bad target shows up at the caller's
  // sync.
  return XSendEvent(display, target, False, NoEventMask, &event) != 0;
}

}  // namespace

MessageWords EncodeMessageWords(const WindowMessage& message) {
  uint64_t w = static_cast<uint64_t>(message.wparam);
  uint64_t l = static_cast<uint64_t>(message.lparam);
  // With wparam 5000000000 and lparam -3 this word is 0xFFFF0001: the low half is 1 and the high
  // half 0xFFFF.
  uint32_t high = static_cast<uint32_t>((w >> 32) & 0xFFFFu) |
                  (static_cast<uint32_t>((l >> 32) & 0xFFFFu) << 16);
  return MessageWords{message.message, static_cast<uint32_t>(w), static_cast<uint32_t>(l),
                      static_cast<uint32_t>(message.sender), high};
}

WindowMessage DecodeMessageWords(const MessageWords& words) {
  WindowMessage m;
  m.message = words[0];
  m.wparam = Join48(words[1], words[4] & 0xFFFFu);
  m.lparam = Join48(words[2], words[4] >> 16);
  m.sender = words[3];
  return m;
}

bool SendWindowMessage(WindowHandle target, uint32_t message, int64_t wparam, int64_t lparam,
                       WindowHandle sender, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(target) || sender > 0xFFFFFFFFul) return false;
  WindowMessage m{message, wparam, lparam, sender};
  X11ErrorTrap trap(d);
  if (!PostWords(d, target, EncodeMessageWords(m))) return false;
  return trap.SyncAndTakeError() == 0;
}

bool SendCopyData(WindowHandle target, WindowHandle sender, uint64_t kind,
                  std::span<const uint8_t> bytes, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || !Plausible(target) || !Plausible(sender)) return false;
  // A kind from 2^47 up would decode as negative, which TakeCopyData refuses.
  if (bytes.size() > kMaxCopyDataBytes || kind >= static_cast<uint64_t>(kParameterLimit)) {
    return false;
  }
  // The counter is shared by the process's threads, so concurrent sends get different slots until
  // it wraps after 16. Only the count must be atomic, hence the relaxed order.
  unsigned slot = g_next_copy_data_slot.fetch_add(1, std::memory_order_relaxed) % kCopyDataSlots;
  Atom property = XInternAtom(d, SlotPropertyName(slot).c_str(), False);
  Atom type = XInternAtom(d, kCopyDataType, False);
  if (property == None || type == None) return false;

  X11ErrorTrap trap(d);
  static const unsigned char kNothing = 0;
  // An empty span may have a null data pointer, so a dummy byte stands in; with length 0 it is not
  // sent. The empty property still exists, which tells an empty block from a missing one.
  XChangeProperty(d, sender, property, type, 8, PropModeReplace,
                  bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size()));
  // The server handles one connection's requests in order, so the property
  // is in place before the receiver can see the notice.
  WindowMessage notice{kCopyDataMessage, static_cast<int64_t>(kind),
                       static_cast<int64_t>(property), sender};
  if (!PostWords(d, target, EncodeMessageWords(notice))) return false;
  if (trap.SyncAndTakeError() != 0) {
    // No receiver will take the bytes after a failed send, so they are removed here.
    XDeleteProperty(d, sender, property);
    return false;
  }
  return true;
}

std::optional<WindowMessage> ParseWindowMessageEvent(_XDisplay* display, const _XEvent& event) {
  if (display == nullptr || event.type != ClientMessage) return std::nullopt;
  const XClientMessageEvent& client = event.xclient;
  if (client.format != 32) return std::nullopt;
  // Only-if-exists: when nobody made the type yet, no event can carry it.
  Atom type = XInternAtom(display, kWindowMessageType, True);
  if (type == None || client.message_type != type) return std::nullopt;
  MessageWords words;
  for (size_t i = 0; i < words.size(); ++i) {
    // Xlib may sign-extend each 32-bit item into a wider long; the mask drops those extra bits.
    words[i] = static_cast<uint32_t>(static_cast<unsigned long>(client.data.l[i]) & 0xFFFFFFFFul);
  }
  return DecodeMessageWords(words);
}

std::optional<CopyData> TakeCopyData(_XDisplay* display, const WindowMessage& notice) {
  // The notice is outside input, so its fields are range-checked before the casts to Atom and to
  // an unsigned kind.
  if (display == nullptr || notice.message != kCopyDataMessage || !Plausible(notice.sender) ||
      notice.wparam < 0 || notice.lparam <= 0 || notice.lparam > 0x1FFFFFFF) {
    return std::nullopt;
  }
  Atom property = static_cast<Atom>(notice.lparam);
  Atom type = XInternAtom(display, kCopyDataType, True);
  if (type == None) return std::nullopt;

  X11ErrorTrap trap(display);
  // The sender chose the property: never read or delete anything but a slot.
  char* name = XGetAtomName(display, property);
  if (name == nullptr) return std::nullopt;
  bool isSlot = IsSlotPropertyName(name);
  XFree(name);
  if (!isSlot) return std::nullopt;

  Atom actualType = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // One item more than allowed tells an oversized block from a full one.
  long lengthInLongs = static_cast<long>(kMaxCopyDataBytes / 4 + 1);
  // The limit is 16385 longs, or 65540 bytes. 65536 bytes pass; 65537 are read whole but fail the
  // items check; 65541 leave one byte in after. The server deletes the property only when the read
  // reached its end, and any type matches, so a slot of the wrong type is removed too.
  int status = XGetWindowProperty(display, notice.sender, property, 0, lengthInLongs, True,
                                  AnyPropertyType, &actualType, &format, &items, &after, &data);
  std::optional<CopyData> out;
  // A missing property still gives Success, but with type None, and the result stays empty.
  if (status == Success && actualType != None) {
    if (actualType == type && format == 8 && after == 0 && items <= kMaxCopyDataBytes) {
      CopyData copy;
      copy.sender = notice.sender;
      copy.kind = static_cast<uint64_t>(notice.wparam);
      if (data != nullptr) copy.bytes.assign(data, data + items);
      out = std::move(copy);
    } else if (after != 0) {
      // Too large to be ours: the read left it in place.
      XDeleteProperty(display, notice.sender, property);
    }
  }
  // Xlib allocated the buffer, so it is freed for rejected blocks as well.
  if (data != nullptr) XFree(data);
  return out;
}

}  // namespace os
