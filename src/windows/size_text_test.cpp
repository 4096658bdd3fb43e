#include "windows/size_text.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "util/string_util.h"

namespace {

TEST(SizeTextTest, FormatSizeText) {
  struct Case {
    uint64_t bytes;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L" 0.00KB"},
      {1023, L" 1.00KB"},  // 0.999 rounds up
      {1024, L" 1.00KB"},
      {512, L" 0.50KB"},
      {1048575, L"1024.00KB"},  // the float of 2^20 - 1 is below 2^20: still KB
      {uint64_t{1} << 20, L" 1.00M"},
      {(uint64_t{1} << 30) - 1, L"1024.00M"},  // the float rounds up to 2^30, the unit stays M
      {uint64_t{1} << 30, L" 1.00G"},
      {uint64_t{10} << 30, L"10.00G"},
      {uint64_t{7} << 29, L" 3.50G"},
      {uint64_t{3} << 20, L" 3.00M"},
      {uint64_t{1536} << 20, L" 1.50G"},
      {uint64_t{100} << 30, L"100.00G"},
      {std::numeric_limits<uint64_t>::max(), L"17179869184.00G"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
  // The size text of 512 bytes out of 3 MiB, as the pre-download page writes it.
  EXPECT_EQ(L"(" + FormatSizeText(512) + L"/" + FormatSizeText(uint64_t{3} << 20) + L")", L"( 0.50KB/ 3.00M)");
}

TEST(SizeTextTest, TimeValues) {
  EXPECT_EQ(FormatHms(3725), L"01:02:05");
  EXPECT_EQ(FormatHms(360000), L"100:00:00");
  EXPECT_EQ(FillTextArgument(L"Time remaining: %ls", FormatHms(3725)), L"Time remaining: 01:02:05");
}

TEST(SizeTextTest, InfoLineInEnglishAndTurkish) {
  struct Case {
    int64_t done;
    int64_t total;
    int language;
    const wchar_t* line;
  };
  const Case cases[] = {
      {uint64_t{1} << 20, int64_t{4} << 20, 0, L"25.00% ( 1.00M/ 4.00M)"},
      {uint64_t{1} << 20, int64_t{4} << 20, kTurkishLanguageType, L"%25.00 ( 1.00M/ 4.00M)"},
      {0, 1, 0, L" 0.00% ( 0.00KB/ 0.00KB)"},
      {0, 1, kTurkishLanguageType, L"% 0.00 ( 0.00KB/ 0.00KB)"},
      {int64_t{3} << 30, int64_t{3} << 30, 5, L"100.00% ( 3.00G/ 3.00G)"},
      {512, 1024, 9, L"50.00% ( 0.50KB/ 1.00KB)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DownloadInfoLine(c.done, c.total, c.language), c.line) << c.done << "/" << c.total << " " << c.language;
  }
  // The line goes into the language's text as a value: its "%" is not read
  // again.
  EXPECT_EQ(FillTextArgument(L"Downloading game resources: %ls", DownloadInfoLine(1 << 20, 4 << 20, 0)),
            L"Downloading game resources: 25.00% ( 1.00M/ 4.00M)");
  EXPECT_EQ(FillTextArgument(L"Oyun kaynakları indiriliyor: %ls", DownloadInfoLine(1 << 20, 4 << 20, 10)),
            L"Oyun kaynakları indiriliyor: %25.00 ( 1.00M/ 4.00M)");
}

TEST(SizeTextTest, SpeedValues) {
  EXPECT_EQ(FillTextArgument(L"Download speed: %ls/S", DownloadSpeedValue(2048.0)), L"Download speed:  2.00KB/S");
  EXPECT_EQ(FillTextArgument(L"Download speed: %ls/S", kPausedSpeedValue), L"Download speed: 0.00KB/S");
  EXPECT_EQ(DownloadSpeedValue(-5.0), L" 0.00KB");
  EXPECT_EQ(DownloadSpeedValue(std::nan("")), L" 0.00KB");
  EXPECT_EQ(DownloadSpeedValue(1e300), L"17179869184.00G");
  EXPECT_EQ(SpeedText(3.0 * (1 << 20)), L" 3.00M/S");
}

// Language files are outside input: what looks like a printf directive in
// them is shown as written, and nothing is read from or written to memory
// for it.
TEST(SizeTextTest, HostileLanguageTexts) {
  struct Case {
    const wchar_t* text;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"%n%n%n %ls", L"%n%n%n  2.00KB"},
      {L"%s%s%s", L" 2.00KB"},  // one value; the other two get nothing
      {L"speed %d %ls/S %x %p", L"speed %d  2.00KB/S %x %p"},
      {L"%", L"%"},
      {L"100%% %ls", L"100%  2.00KB"},
      {L"%5.2f%ls%l", L"%5.2f 2.00KB%l"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillTextArgument(c.text, DownloadSpeedValue(2048.0)), c.shown) << os::WideToUtf8(c.text);
  }
  const std::wstring longText(1000, L'x');
  EXPECT_EQ(FillTextArgument(longText + L"%ls", L"v").size(), kMaxDownloadTextLength);
}

}  // namespace
