/*
 * Tests the link gate at three depths: IsWebUrl on a table of strings, LogRefusedUrl through
 * captured stderr, and OpenWebUrl by letting it start a real process. For the last, a script named
 * xdg-open stands first on PATH and leaves one file per run, which the test waits for because the
 * opener runs detached. Refusals already logged are remembered for the whole process, so a test
 * that counts notices needs pairs of origin and link that no earlier test used.
 */
#include "platform/os/web_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace os {
namespace {

namespace fs = std::filesystem;

TEST(IsWebUrlTest, Table) {
  struct Case {
    const char* url;
    bool web;
  };
  const Case cases[] = {
      {"http://example.org", true},
      {"https://example.org/news?id=3&lang=en#top", true},
      {"HTTPS://Example.ORG/", true},
      {"https://user@example.org:8443/a", true},
      {"https://[::1]:8443/a", true},
      {"https://127.0.0.1:4443/activity.html?x=1&lang=vi", true},
      {"https://example.org/a%20b", true},
      {"https://example.org/it's(1)", true},
      {"https://vi.example.org/tin-t\xe1\xbb\xa9""c", true},  // non-ASCII as UTF-8 bytes
      // Other schemes.
      {"file:///etc/passwd", false},
      {"FILE:///tmp/x.html", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.org/", false},
      {"about:blank", false},
      {"mailto:a@example.org", false},
      // Not absolute.
      {"/next.html", false},
      {"next.html", false},
      {"//example.org/x", false},
      {"https:example.org", false},
      {"https:/example.org", false},
      {"", false},
      // No host.
      {"https://", false},
      {"https:///etc", false},
      {"https://:80/", false},
      {"https://user@/", false},
      {"https://[]/", false},
      {"https://?q", false},
      // Blanks, quotes and other characters no URI holds.
      {"https://a b", false},
      {"https://example.org/a b", false},
      {" https://example.org", false},
      {"https://example.org/\"onmouseover=\"x", false},
      {"https://example.org/a`b", false},
      {"https://example.org/<script>", false},
      {"https://example.org/a|b", false},
      {"https://example.org/a\\b", false},
      {"https://example.org/\nx", false},
      {"https://example.org/\x7f", false},
      {"-e https://x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebUrl(c.url), c.web) << c.url;
}

// The refusal notice, read from stderr.
class RefusalNoticeTest : public ::testing::Test {
 protected:
  // Only one capture of stderr can be open at a time, so `run` must not start another.
  std::string Capture(const std::function<void()>& run) {
    ::testing::internal::CaptureStderr();
    run();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(RefusalNoticeTest, NamesTheOriginAndSchemeOnceAndNothingElse) {
  const std::string secret = "file:///home/player/token-4f3a9.txt";
  std::string first = Capture([&] { LogRefusedUrl("a test page", secret); });
  EXPECT_NE(first.find("a test page"), std::string::npos) << first;
  EXPECT_NE(first.find("\"file\""), std::string::npos) << first;
  // The rest of the link must stay out of the notice, as it may carry a token.
  EXPECT_EQ(first.find("token"), std::string::npos) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
  // The same link again from the same origin: nothing more.
  EXPECT_EQ(Capture([&] { LogRefusedUrl("a test page", secret); }), "");
  // Another origin, or another link: one line each.
  EXPECT_NE(Capture([&] { LogRefusedUrl("another test page", secret); }), "");
  // Without a colon there is no scheme to name.
  std::string none = Capture([&] { LogRefusedUrl("a test page", "no scheme here"); });
  EXPECT_NE(none.find("\"none\""), std::string::npos) << none;
}

// OpenWebUrl with a stand-in opener first on PATH that records its
// arguments, one per line, in a file of its own per run.
class OpenWebUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time apart; clearing the folder first removes
    // what an earlier process with that id left.
    dir_ = fs::path(::testing::TempDir()) / ("web_url_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "opened");
    const fs::path opener = dir_ / "bin" / "xdg-open";
    // "$$" is the shell's process id, which gives each run its own file. The file is written under
    // a ".part" name and then renamed, so a finished name never holds half a list. The brackets
    // show where each argument begins and ends.
    std::ofstream(opener) << "#!/bin/sh\nout=\"" << (dir_ / "opened").string()
                          << "/$$\"\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.part\"\n"
                          << "mv \"$out.part\" \"$out\"\n";
    // The search takes only executable files; without this it would go on to an opener installed
    // on the machine.
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    // The old folders stay on PATH behind the script's own, because the script calls mv.
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The argument lists of the finished runs, once `count` have finished.
  std::multiset<std::string> Runs(size_t count) {
    // A multiset, so that two runs with equal arguments still count as two.
    std::multiset<std::string> runs;
    // Waits about 10 seconds at most, 500 times 20 ms, then returns what there is, so a run that
    // never came fails the comparison and does not hang the test.
    for (int i = 0; i < 500; ++i) {
      runs.clear();
      for (const auto& entry : fs::directory_iterator(dir_ / "opened")) {
        if (entry.path().extension() == ".part") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        runs.insert(text.str());
      }
      if (runs.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return runs;
  }

  fs::path dir_;
  std::string savedPath_;
};

TEST_F(OpenWebUrlTest, StartsTheOpenerWithTheUrlAsItsOneArgumentAndRefusesTheRest) {
  ::testing::internal::CaptureStderr();
  // A shell would end the command at "&" or ";", so the whole link in one pair of brackets shows
  // that none took it apart.
  EXPECT_TRUE(OpenWebUrl("https://example.org/a?b=c&d=e;f", "a test"));
  EXPECT_FALSE(OpenWebUrl("file:///etc/passwd", "a test"));
  EXPECT_FALSE(OpenWebUrl("javascript:alert(1)", "a test"));
  EXPECT_FALSE(OpenWebUrl("https://example.org/a b", "a test"));
  // The blank and the quote refuse this one; "$" and parentheses alone would pass.
  EXPECT_FALSE(OpenWebUrl("https://example.org/$(touch x)\"", "a test"));
  EXPECT_FALSE(OpenWebUrl("", "a test"));
  const std::string notices = ::testing::internal::GetCapturedStderr();
  // Five different refused links, one line each.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), '\n'), 5) << notices;
  EXPECT_EQ(Runs(1), (std::multiset<std::string>{"[https://example.org/a?b=c&d=e;f]\n"}));
}

TEST_F(OpenWebUrlTest, NoOpenerOnTheAbsoluteFoldersOfPathStartsNothing) {
  // A relative folder of PATH is never searched, even when it holds one.
  const fs::path before = fs::current_path();
  ::setenv("PATH", "bin", 1);
  // From here the relative "bin" does hold the script, so only the rule about absolute folders
  // keeps it from being found.
  fs::current_path(dir_);
  EXPECT_FALSE(OpenWebUrl("https://example.org/", "a test"));
  // Leaves the folder before TearDown deletes it.
  fs::current_path(before);
}

}  // namespace
}  // namespace os
