/*
 * Checks how a window message is packed into five 32-bit words and unpacked again, and that the
 * window and message calls report failure when no X server can be reached. The packing tests are
 * plain arithmetic and need no server. The server tests change DISPLAY, close the thread's
 * connection so that the new value counts, and then run one shared list of expectations.
 */
#include "platform/x11/x11_messages.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_window.h"

namespace os {
namespace {

struct ParameterCase {
  int64_t sent;
  int64_t received;
};

TEST(MessageWordsTest, ParametersSurviveTheWireUpTo48Bits) {
  // The first value too large for a signed 48-bit number: 2^47 - 1 comes back as sent, while 2^47
  // has bit 47 set and is read as -2^47.
  const int64_t k47 = int64_t{1} << 47;
  const std::vector<ParameterCase> cases = {
      {0, 0},
      {1, 1},
      {-1, -1},
      {2147483647, 2147483647},
      {2147483648LL, 2147483648LL},             // above 32 bits: a byte total of 2 GiB
      {4294967296LL + 5, 4294967296LL + 5},
      {-4294967296LL, -4294967296LL},
      {k47 - 1, k47 - 1},
      {-k47, -k47},
      {k47, -k47},                              // bit 47 set: wraps to the negative end
      {(int64_t{1} << 50) + 7, 7},              // bits above 47 are cut off
  };
  for (const ParameterCase& c : cases) {
    WindowMessage asWparam = DecodeMessageWords(EncodeMessageWords({2529, c.sent, 0, 0x1C00007}));
    EXPECT_EQ(asWparam.message, 2529u);
    EXPECT_EQ(asWparam.wparam, c.received) << "sent " << c.sent;
    EXPECT_EQ(asWparam.lparam, 0);
    EXPECT_EQ(asWparam.sender, 0x1C00007u);
    WindowMessage asLparam = DecodeMessageWords(EncodeMessageWords({2531, 0, c.sent, 0}));
    EXPECT_EQ(asLparam.wparam, 0);
    EXPECT_EQ(asLparam.lparam, c.received) << "sent " << c.sent;
  }
}

TEST(MessageWordsTest, WordLayoutIsNumberLowHalvesSenderHighHalves) {
  WindowMessage m{2527, (int64_t{0x1234} << 32) | 0x89ABCDEF, (int64_t{0x5678} << 32) | 3, 42};
  MessageWords words = EncodeMessageWords(m);
  EXPECT_EQ(words[0], 2527u);
  EXPECT_EQ(words[1], 0x89ABCDEFu);
  EXPECT_EQ(words[2], 3u);
  EXPECT_EQ(words[3], 42u);
  // The last word holds bits 32 to 47 of both parameters: 0x5678 of the lparam in the upper half,
  // 0x1234 of the wparam in the lower.
  EXPECT_EQ(words[4], 0x56781234u);
}

// Restores $DISPLAY after a test that changes it.
class DisplayVariableGuard {
 public:
  DisplayVariableGuard() {
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    if (const char* v = std::getenv("DISPLAY")) saved_ = v;
  }
  ~DisplayVariableGuard() {
    // Closed before DISPLAY is put back, so that nothing opened under the test's value is carried
    // into the next test.
    CloseThreadDisplay();
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  // nullopt means DISPLAY was not set at all, which is restored by unsetting it, not by an empty
  // value.
  std::optional<std::string> saved_;
};

void ExpectEverythingFailsQuietly() {
  EXPECT_EQ(ThreadDisplay(), nullptr);
  EXPECT_FALSE(IsWindow(0x200001));
  EXPECT_FALSE(IsWindowVisible(0x200001));
  EXPECT_TRUE(TopLevelWindows().empty());
  EXPECT_EQ(FindWindowByClass("UnityWndClass"), kNoWindow);
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_GAME_VN"), kNoWindow);
  EXPECT_FALSE(SetSelfProperty(0x200001, "_VHT_LAUNCHER_VN"));
  EXPECT_FALSE(SendWindowMessage(0x200001, 2026, 0, 0));
  std::vector<uint8_t> bytes(16, 1);
  EXPECT_FALSE(SendCopyData(0x200001, 0x200002, 0, bytes));
  EXPECT_EQ(MessageWindow::Create({}, nullptr, nullptr), nullptr);
}

TEST(NoXServerTest, WithoutDisplayVariableEveryCallFails) {
  DisplayVariableGuard guard;
  unsetenv("DISPLAY");
  CloseThreadDisplay();
  ExpectEverythingFailsQuietly();
}

TEST(NoXServerTest, WithADisplayNobodyServesEveryCallFails) {
  DisplayVariableGuard guard;
  setenv("DISPLAY", ":1987", 1);
  CloseThreadDisplay();
  ExpectEverythingFailsQuietly();
}

}  // namespace
}  // namespace os
