/*
 * Exercises message windows and the free sending functions against a live X server supplied by the
 * XvfbTest base. The usual path is that MakeReceiver builds a window whose handlers append to an
 * Inbox, the test sends to its handle, Collect dispatches until the expected number is in, and the
 * assertions read the Inbox. Nothing arrives without dispatching, so an Inbox stays empty until
 * Collect or WaitAndDispatch runs on its window. Tests about dropped events send a valid message
 * last and wait for that one.
 */
#include "platform/x11/x11_message_window.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "testing/support/x11_xvfb_test_support.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace os {
namespace {

// Messages and copy-data go to separate lists, so the order between the two kinds is not recorded.
struct Inbox {
  std::vector<WindowMessage> messages;
  std::vector<CopyData> copies;
};

class MessageWindowTest : public XvfbTest {
 protected:
  // The handlers keep the raw inbox pointer, so declare the Inbox before the window and let it
  // outlive the window. The check here is EXPECT because GoogleTest's ASSERT macros cannot be used
  // in a function that returns a value; callers therefore assert the result again before using it.
  std::unique_ptr<MessageWindow> MakeReceiver(Inbox* inbox, const std::string& className = "Launcher",
                                              const std::string& property = "_VHT_LAUNCHER_VN") {
    MessageWindow::Options options;
    options.className = className;
    options.selfProperty = property;
    auto window = MessageWindow::Create(
        options, [inbox](const WindowMessage& m) { inbox->messages.push_back(m); },
        [inbox](const CopyData& c) { inbox->copies.push_back(c); });
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Dispatches until `count` messages and copies are in, for at most 10 s.
  static void Collect(MessageWindow& window, const Inbox& inbox, size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // WaitAndDispatch returns as soon as something was handled, so several rounds may be needed.
    // The deadline makes a lost message show up as a failed size check in the test instead of a
    // hang.
    while (inbox.messages.size() + inbox.copies.size() < count &&
           std::chrono::steady_clock::now() < deadline) {
      window.WaitAndDispatch(100);
    }
  }
};

// The tray balloon record: title (64 UTF-16 units), text (256), sound path
// (1024), then the 64-bit handle of the window to flash.
std::vector<uint8_t> BalloonRecord(const std::wstring& title, const std::wstring& text,
                                   uint64_t flashWindow) {
  // The size is 2 * (64 + 256 + 1024) + 8 = 2696 bytes. Text therefore starts at 128, the sound
  // path at 640 and the handle at 2688; the sound path stays zero.
  std::vector<uint8_t> record(2696, 0);
  auto put = [&record](size_t offset, const std::wstring& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      uint16_t unit = static_cast<uint16_t>(s[i]);
      record[offset + 2 * i] = static_cast<uint8_t>(unit & 0xFF);
      record[offset + 2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    }
  };
  put(0, title);
  put(128, text);
  for (int i = 0; i < 8; ++i) record[2688 + i] = static_cast<uint8_t>(flashWindow >> (8 * i));
  return record;
}

// The first send uses the sender window's connection and the others the calling thread's own.
// Order still holds because a send makes its round trip to the server before it returns.
TEST_F(MessageWindowTest, MessagesArriveInOrderWithParametersAndSender) {
  Inbox inbox;
  auto receiver = MakeReceiver(&inbox);
  Inbox unused;
  auto sender = MakeReceiver(&unused, "UnityWndClass", "_VHT_GAME_VN");
  ASSERT_TRUE(receiver && sender);

  EXPECT_TRUE(sender->Send(receiver->handle(), 2525, 0, static_cast<int64_t>(sender->handle())));
  // 5000000000 is 0x12A05F200 and needs bits above 32, while -3 needs its sign restored from bit
  // 47; together they cover both uses of the fifth word.
  EXPECT_TRUE(SendWindowMessage(receiver->handle(), 2529, 5000000000LL, -3));
  EXPECT_TRUE(SendWindowMessage(receiver->handle(), 2532, 0, 0, sender->handle()));
  Collect(*receiver, inbox, 3);

  ASSERT_EQ(inbox.messages.size(), 3u);
  EXPECT_EQ(inbox.messages[0].message, 2525u);
  EXPECT_EQ(inbox.messages[0].lparam, static_cast<int64_t>(sender->handle()));
  EXPECT_EQ(inbox.messages[0].sender, sender->handle());
  EXPECT_EQ(inbox.messages[1].message, 2529u);
  EXPECT_EQ(inbox.messages[1].wparam, 5000000000LL);
  EXPECT_EQ(inbox.messages[1].lparam, -3);
  // This send gave no sender, so the default must come back.
  EXPECT_EQ(inbox.messages[1].sender, kNoWindow);
  EXPECT_EQ(inbox.messages[2].message, 2532u);
  EXPECT_EQ(inbox.messages[2].sender, sender->handle());
  EXPECT_TRUE(inbox.copies.empty());
}

TEST_F(MessageWindowTest, BalloonRecordRoundTripsAndItsPropertyIsGone) {
  Inbox inbox;
  auto launcher = MakeReceiver(&inbox);
  Inbox unused;
  auto game = MakeReceiver(&unused, "UnityWndClass", "_VHT_GAME_VN");
  ASSERT_TRUE(launcher && game);

  // The non-ASCII character checks that both bytes of a unit survive the trip.
  std::vector<uint8_t> record = BalloonRecord(L"Varnholt", L"Download finished \u00e9", game->handle());
  ASSERT_EQ(record.size(), 2696u);
  ASSERT_TRUE(game->SendCopyData(launcher->handle(), 0, record));
  Collect(*launcher, inbox, 1);

  ASSERT_EQ(inbox.copies.size(), 1u);
  EXPECT_EQ(inbox.copies[0].sender, game->handle());
  EXPECT_EQ(inbox.copies[0].kind, 0u);
  EXPECT_EQ(inbox.copies[0].bytes, record);
  EXPECT_TRUE(inbox.messages.empty());

  // The receiver deleted the slot property from the sender's window.
  Display* d = ThreadDisplay()->get();
  int count = 0;
  Atom* atoms = XListProperties(d, game->handle(), &count);
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(d, atoms[i]);
    // rfind with position 0 matches only at the start, so a result of 0 would mean that a slot
    // property is still on the window.
    EXPECT_NE(std::string(name).rfind(kCopyDataPropertyPrefix, 0), 0u) << name;
    XFree(name);
  }
  if (atoms != nullptr) XFree(atoms);
}

TEST_F(MessageWindowTest, CopyDataKindAndEmptyBlocksArrive) {
  Inbox inbox;
  auto launcher = MakeReceiver(&inbox);
  // Both windows share the inbox, but only the launcher is sent to and dispatched.
  auto game = MakeReceiver(&inbox, "UnityWndClass", "_VHT_GAME_VN");
  ASSERT_TRUE(launcher && game);
  std::vector<uint8_t> none;
  ASSERT_TRUE(SendCopyData(launcher->handle(), game->handle(), 1, none));
  // Exactly the limit, the largest size that must still pass; the next test goes one byte over.
  std::vector<uint8_t> most(kMaxCopyDataBytes, 0x5A);
  ASSERT_TRUE(SendCopyData(launcher->handle(), game->handle(), 7, most));
  Collect(*launcher, inbox, 2);
  ASSERT_EQ(inbox.copies.size(), 2u);
  EXPECT_EQ(inbox.copies[0].kind, 1u);
  EXPECT_TRUE(inbox.copies[0].bytes.empty());
  EXPECT_EQ(inbox.copies[1].kind, 7u);
  EXPECT_EQ(inbox.copies[1].bytes, most);
}

TEST_F(MessageWindowTest, SenderRefusesOversizedBlocksAndDeadWindows) {
  Inbox inbox;
  auto launcher = MakeReceiver(&inbox);
  auto game = MakeReceiver(&inbox, "UnityWndClass", "_VHT_GAME_VN");
  ASSERT_TRUE(launcher && game);
  std::vector<uint8_t> tooMuch(kMaxCopyDataBytes + 1, 1);
  EXPECT_FALSE(SendCopyData(launcher->handle(), game->handle(), 0, tooMuch));
  std::vector<uint8_t> small(8, 1);
  // kNoWindow is turned down by the plausibility check, before any request is made.
  EXPECT_FALSE(SendCopyData(launcher->handle(), kNoWindow, 0, small));
  // The handle is copied out first, because reset destroys the window and leaves a number that
  // names nothing. It is then tried as the copy-data sender and as a message target.
  WindowHandle dead = game->handle();
  game.reset();
  EXPECT_FALSE(SendCopyData(launcher->handle(), dead, 0, small));
  EXPECT_FALSE(SendWindowMessage(dead, 2527, 0, 0));
}

TEST_F(MessageWindowTest, ForgedCopyDataNoticesTouchNothingButSlots) {
  Inbox inbox;
  auto launcher = MakeReceiver(&inbox);
  ASSERT_TRUE(launcher);
  Display* d = ThreadDisplay()->get();
  Window victim = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 5, 5, 0, 0, 0);
  XStoreName(d, victim, "keep me");
  // Slot 3 is below kCopyDataSlots, so the name rule accepts it and cannot be what rejects this
  // notice.
  Atom slot = XInternAtom(d, "_VHT_COPYDATA_3", False);
  const char bytes[] = "not the copy-data type";
  XChangeProperty(d, victim, slot, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes), sizeof(bytes));
  XSync(d, False);

  // A notice naming WM_NAME, one naming a slot of the wrong type, one whose
  // property does not exist, one naming no atom at all.
  EXPECT_TRUE(SendWindowMessage(launcher->handle(), kCopyDataMessage, 0,
                                static_cast<int64_t>(XA_WM_NAME), victim));
  EXPECT_TRUE(SendWindowMessage(launcher->handle(), kCopyDataMessage, 0,
                                static_cast<int64_t>(slot), victim));
  EXPECT_TRUE(SendWindowMessage(launcher->handle(), kCopyDataMessage, 0,
                                static_cast<int64_t>(XInternAtom(d, "_VHT_COPYDATA_5", False)),
                                victim));
  // 0x1FFFFF00 lies within the range TakeCopyData accepts for lparam, so the range check alone
  // does not drop it.
  EXPECT_TRUE(SendWindowMessage(launcher->handle(), kCopyDataMessage, 0, 0x1FFFFF00, victim));
  EXPECT_TRUE(SendWindowMessage(launcher->handle(), 2532, 0, 0));  // marks the end
  // Dropped notices never reach the inbox. The marker was sent after them, so once it is in, the
  // four notices have been handled.
  Collect(*launcher, inbox, 1);

  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].message, 2532u);
  EXPECT_TRUE(inbox.copies.empty());
  char* name = nullptr;
  // Taking copy-data deletes the property it reads, so a surviving title shows that the notice
  // naming WM_NAME was stopped before the read.
  ASSERT_NE(XFetchName(d, victim, &name), 0);
  EXPECT_STREQ(name, "keep me");
  XFree(name);
  XDestroyWindow(d, victim);
  XSync(d, False);
}

TEST_F(MessageWindowTest, OtherClientMessageTypesAreIgnored) {
  Inbox inbox;
  auto launcher = MakeReceiver(&inbox);
  ASSERT_TRUE(launcher);
  Display* d = ThreadDisplay()->get();
  XEvent event;
  // The events are built by hand, because SendWindowMessage can only produce well-formed ones.
  std::memset(&event, 0, sizeof(event));
  event.xclient.type = ClientMessage;
  event.xclient.window = launcher->handle();
  event.xclient.message_type = XInternAtom(d, "_SOMETHING_ELSE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2026;
  XSendEvent(d, launcher->handle(), False, NoEventMask, &event);
  event.xclient.message_type = XInternAtom(d, kWindowMessageType, False);
  event.xclient.format = 8;  // ours in name only
  XSendEvent(d, launcher->handle(), False, NoEventMask, &event);
  // The server has processed both odd events before the valid one is sent, so they are ahead of it
  // in the queue.
  XSync(d, False);
  EXPECT_TRUE(SendWindowMessage(launcher->handle(), 2532, 0, 0));
  Collect(*launcher, inbox, 1);
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].message, 2532u);
}

TEST_F(MessageWindowTest, SendingToAWindowThatNeverReadsDoesNotWait) {
  Inbox inbox;
  auto hung = MakeReceiver(&inbox, "UnityWndClass", "_VHT_GAME_VN");
  ASSERT_TRUE(hung);
  // `hung` never dispatches: every send still returns, delivered or not.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(SendWindowMessage(hung->handle(), 2531, i, i));
  }
  // And what was queued is all there once it reads again.
  Collect(*hung, inbox, 2000);
  EXPECT_EQ(inbox.messages.size(), 2000u);
}

TEST_F(MessageWindowTest, EveryThreadSendsOnItsOwnConnection) {
  Inbox inbox;
  auto launcher = MakeReceiver(&inbox);
  ASSERT_TRUE(launcher);
  const WindowHandle target = launcher->handle();
  std::vector<std::thread> senders;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([target, t, &failures] {
      // The thread number travels in wparam and the running number in lparam, which lets the
      // receiver check the order per thread.
      for (int i = 0; i < 100; ++i) {
        // Failures are only counted here and checked on the test's thread after the joins.
        if (!SendWindowMessage(target, 2128, t, i)) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& s : senders) s.join();
  EXPECT_EQ(failures.load(), 0);
  Collect(*launcher, inbox, 400);
  ASSERT_EQ(inbox.messages.size(), 400u);
  // Each thread's messages keep their order.
  std::vector<int64_t> next(4, 0);
  // Threads may interleave freely: (0,0), (2,0), (0,1) passes, while (0,1) before (0,0) fails. The
  // range checks come first because wparam is used as an index.
  for (const WindowMessage& m : inbox.messages) {
    ASSERT_GE(m.wparam, 0);
    ASSERT_LT(m.wparam, 4);
    EXPECT_EQ(m.lparam, next[static_cast<size_t>(m.wparam)]++);
  }
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with this macro and Clang through __has_feature. The latter needs
// its own nested #if, since a preprocessor without __has_feature cannot parse the call.
#define LAUNCHER_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LAUNCHER_UNDER_TSAN 1
#endif
#endif

TEST_F(MessageWindowTest, LosingTheServerEndsWaitingWithoutEndingTheProcess) {
#ifdef LAUNCHER_UNDER_TSAN
  // When a lost connection's handlers return, libX11 releases the display
  // lock once more than it took it (harmless for a connection one thread
  // owns); ThreadSanitizer reports that inside libX11.
  GTEST_SKIP() << "libX11's lost-connection path unlocks twice";
#endif
  Inbox inbox;
  auto window = MakeReceiver(&inbox);
  ASSERT_TRUE(window);
  WindowHandle handle = window->handle();
  // The thread's own connection is closed before the server stops, leaving the window's connection
  // to meet the loss.
  CloseThreadDisplay();
  server().Stop();

  // A plain timeout would return 0 as well; the alive() check after it tells the two apart.
  EXPECT_EQ(window->WaitAndDispatch(2000), 0);
  EXPECT_FALSE(window->alive());
  EXPECT_FALSE(window->Send(handle, 2532, 0, 0));
  EXPECT_FALSE(IsWindow(handle, window->display()));
  // With alive() false the destructor sends no destroy request.
  window.reset();  // closing a broken connection is quiet too
}

}  // namespace
}  // namespace os
