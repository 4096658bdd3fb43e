// Sends a balloon request to a window as another process does: copy-data
// from a window of its own, then waits until it is killed (its window holds
// the bytes until the receiver takes them).
//
//   copy_data_sender <target> <title> <text> <sound path> <flash window>
//                    [--kind N] [--size N]
//
// Window handles are decimal or 0x-prefixed hex. --kind sends another data
// kind, --size cuts or pads the record to N bytes. Prints "sent" once the
// request is on its way, "failed" otherwise (and exits 1).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/wide_text.h"
#include "platform/x11/x11_message_window.h"
#include "windows/balloon_record.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s target title text sound flash-window [--kind N] [--size N]\n", argv[0]);
    return 2;
  }
  const os::WindowHandle target = std::strtoul(argv[1], nullptr, 0);
  BalloonRecord record;
  record.title = os::Utf8ToWide(argv[2]);
  record.text = os::Utf8ToWide(argv[3]);
  record.soundPath = os::Utf8ToWide(argv[4]);
  record.flashWindow = std::strtoull(argv[5], nullptr, 0);
  uint64_t kind = kBalloonRecordKind;
  std::vector<uint8_t> bytes = MakeBalloonRecord(record);
  for (int i = 6; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--kind") == 0) kind = std::strtoull(argv[i + 1], nullptr, 0);
    if (std::strcmp(argv[i], "--size") == 0) bytes.resize(std::strtoul(argv[i + 1], nullptr, 0), 0);
  }
  os::MessageWindow::Options options;
  options.className = "CopyDataSender";
  std::unique_ptr<os::MessageWindow> window = os::MessageWindow::Create(options, nullptr, nullptr);
  if (!window || !window->SendCopyData(target, kind, bytes)) {
    std::puts("failed");
    return 1;
  }
  std::puts("sent");
  std::fflush(stdout);
  // The receiver takes the bytes out of this window's property.
  while (window->alive()) window->WaitAndDispatch(1000);
  return 0;
}
