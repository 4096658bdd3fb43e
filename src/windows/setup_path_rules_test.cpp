/*
 * Checks both rules by tables and boundary values: joined paths on either side of the length
 * limit, and sizes around the 4 GiB threshold.
 */
#include "windows/setup_path_rules.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"

namespace {

TEST(SetupPathRulesTest, JoinTable) {
  // 259 - 14 = 245 characters. Swapping the first one for a slash keeps 245, so the join gives
  // 259; putting a slash in front gives 260.
  const std::wstring longest(kMaxInstallFolderLength - 14, L'a');  // plus "/Varnholt Game": the limit
  struct Case {
    std::wstring chosen;
    std::optional<std::wstring> folder;
  };
  const Case cases[] = {
      {L"/", L"/Varnholt Game"},
      {L"/srv/g", L"/srv/g/Varnholt Game"},
      {L"/srv/g/", L"/srv/g/Varnholt Game"},
      {L"/home/p/Spiele mit Ä", L"/home/p/Spiele mit Ä/Varnholt Game"},
      {L"/home/p/Varnholt Game", L"/home/p/Varnholt Game/Varnholt Game"},
      {L"", std::nullopt},
      {L"/" + longest.substr(1), L"/" + longest.substr(1) + L"/Varnholt Game"},
      {L"/" + longest, std::nullopt},  // one character too long: refused, not cut
      {L"/" + std::wstring(4000, L'b'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.chosen));
    EXPECT_EQ(JoinInstallFolder(c.chosen), c.folder);
  }
  // Shows that the longest accepted row sits exactly on the limit, so the two long rows really
  // test the boundary.
  EXPECT_EQ(JoinInstallFolder(L"/" + longest.substr(1))->size(), kMaxInstallFolderLength);
}

TEST(SetupPathRulesTest, FreeLineColour) {
  EXPECT_STREQ(FreeSpaceColor(uint64_t{7} << 29), L"red");          // 3.5 GiB
  // One byte short is still red, as the comparison is strict.
  EXPECT_STREQ(FreeSpaceColor((uint64_t{4} << 30) - 1), L"red");
  EXPECT_STREQ(FreeSpaceColor(uint64_t{4} << 30), L"graya2");       // exactly 4 GiB passes
  EXPECT_STREQ(FreeSpaceColor(uint64_t{10} << 30), L"graya2");
  EXPECT_STREQ(FreeSpaceColor(0), L"red");
}

}  // namespace
