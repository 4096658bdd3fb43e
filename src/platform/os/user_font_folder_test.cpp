/*
 * Runs UserFontFolderFor on pairs of values, so the environment of the test run plays no part.
 */
#include "platform/os/user_font_folder.h"

#include <gtest/gtest.h>

namespace os {
namespace {

TEST(UserFontFolderTest, XdgDataHomeFirstThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  };
  // An empty XDG value counts like an unset one, and a relative HOME leaves no folder at all.
  const Case cases[] = {
      {"/data", "/home/ann", "/data/fonts"},
      {nullptr, "/home/ann", "/home/ann/.local/share/fonts"},
      {"", "/home/ann", "/home/ann/.local/share/fonts"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/fonts"},  // not absolute: ignored
      {nullptr, "relative", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserFontFolderFor(c.xdg, c.home), c.folder) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

}  // namespace
}  // namespace os
