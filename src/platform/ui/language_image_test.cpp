#include "platform/ui/language_image.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_environment.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

class LanguageImageTest : public ui_test::UiTest {};

TEST_F(LanguageImageTest, ChannelFilterTable) {
  struct Case {
    const wchar_t* current;
    const wchar_t* value;
    bool visible;
  } cases[] = {
      {L"VN", L"VN", true},
      {L"VN", L"CN VN", true},
      {L"VN", L"  CN   VN  ", true},  // runs of blanks count as one
      {L"VN", L"vn", false},          // exact, case-sensitive
      {L"VN", L"CN", false},
      {L"VN", L"", false},
      {L"VN", L"   ", false},
      {L"VN", L"VN,CN", false},  // only blanks separate
      {L"AppStore", L"VN", false},
      {L"AppStore", L"AppStore", true},
  };
  for (const Case& c : cases) {
    SetCurrentChannel(c.current);
    Control control;
    control.ApplyMarkupAttribute(L"channel", c.value);
    EXPECT_EQ(control.IsVisible(), c.visible) << os::WideToUtf8(c.current) << " / '" << os::WideToUtf8(c.value) << "'";
    EXPECT_EQ(control.GetChannel(), c.value);
  }
  // A listed channel leaves a control hidden by an earlier attribute hidden.
  SetCurrentChannel(L"VN");
  Control hidden;
  hidden.ApplyMarkupAttribute(L"visible", L"false");
  hidden.ApplyMarkupAttribute(L"channel", L"VN");
  EXPECT_FALSE(hidden.IsVisible());
  // A control without the attribute is never filtered, and a later change of
  // the channel does not show or hide controls that exist.
  Control plain;
  Control shown;
  shown.ApplyMarkupAttribute(L"channel", L"VN");
  SetCurrentChannel(L"CN");
  EXPECT_TRUE(plain.IsVisible());
  EXPECT_TRUE(shown.IsVisible());
  EXPECT_EQ(plain.GetChannel(), L"AppStore");
}

TEST_F(LanguageImageTest, HiddenByChannelTakesNoSpace) {
  SetCurrentChannel(L"VN");
  auto window = ui_test::MakeWindow(R"(<HBox>
      <Control name="cn" width="40" channel="CN"/><Control name="next" width="30"/></HBox>)",
                                    Size{200, 20});
  window->ArrangeIfNeeded();
  EXPECT_EQ(window->FindControl(L"next")->GetPos().left, 0);
}

TEST_F(LanguageImageTest, CandidateTable) {
  struct Case {
    const char* path;
    const wchar_t* language;
    const char* candidate;
  } cases[] = {
      {"skin/main/img_logo.png", L"en", "skin/main/img_logo_en.png"},
      {"skin/main/img_logo.png", L"zh_CN", "skin/main/img_logo_zh_CN.png"},
      {"skin/main/a.b.png", L"ja", "skin/main/a.b_ja.png"},  // the last "."
      {"skin/main/logo", L"en", ""},                         // no "."
      {"skin/main/logo.png", L"", ""},
      {"skin/main/logo.png", L"../x", ""},  // a code never names a folder
      {"skin/main/logo.png", L"e n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageImageCandidate(c.path, c.language), c.candidate) << c.path;
  }
}

// The logo's variants as in the main window's skin: "_en", "_ja", "_zh_CN"
// and "_zh_TW" exist, "_vi" does not; each variant a different width.
std::map<std::string, int> LogoWidths() {
  return {{"img_logo.png", 2}, {"img_logo_en.png", 3}, {"img_logo_ja.png", 4},
          {"img_logo_zh_CN.png", 5}, {"img_logo_zh_TW.png", 6}};
}

// The width of the image a control with (or without) the flag draws.
int DrawnWidth(bool adapt) {
  HBox row;
  Control* c = row.Add(std::make_unique<Control>());
  if (adapt) c->ApplyMarkupAttribute(L"bkimageadaptlanguage", L"true");
  c->ApplyMarkupAttribute(L"bkimage", L"main/img_logo.png");
  c->ApplyMarkupAttribute(L"width", L"auto");
  row.SetPos(Rect{0, 0, 100, 10});
  return c->GetPos().width();
}

struct VariantCase {
  const wchar_t* imageLanguage;
  const wchar_t* currentLanguage;
  int width;
};
constexpr VariantCase kVariantCases[] = {
    {L"en", L"vi", 3},  // the launcher: always "_en", whatever the UI language
    {L"en", L"ja", 3},
    {L"", L"ja", 4},    // no image language: the UI language's variant
    {L"", L"zh_TW", 6},
    {L"", L"vi", 2},    // no such variant: the plain file
    {L"", L"", 2},      // no language at all
};

void ExpectVariantWidths() {
  for (const VariantCase& c : kVariantCases) {
    SetImageLanguage(c.imageLanguage);
    SetCurrentLanguage(c.currentLanguage);
    ImageCache::Clear();
    EXPECT_EQ(DrawnWidth(true), c.width) << os::WideToUtf8(c.imageLanguage) << "/" << os::WideToUtf8(c.currentLanguage);
    EXPECT_EQ(DrawnWidth(false), 2);
  }
}

TEST_F(LanguageImageTest, VariantFromTheArchive) {
  // The archive's entries are named as the skin folder's paths are (an
  // absolute folder loses its leading "/"), so a file beside them on disk
  // has the same path.
  std::map<std::string, std::string> files;
  ui_test::ScratchFolder dir;
  ui_test::ScratchFolder scratch;
  for (const auto& [name, width] : LogoWidths()) {
    std::string png = scratch.path() + "/" + name;
    ui_test::WritePng(png, Size{width, 2}, 0xFF102030);
    std::string bytes;
    ASSERT_EQ(ReadFileFromDisk(png, kMaxImageBytes, &bytes), ResourceError::kOk);
    files[NormalizeEntryName(dir.path() + "/main/" + name)] = bytes;
  }
  // A variant on disk only does not count while an archive is open.
  ui_test::WritePng(dir.path() + "/main/img_logo_vi.png", Size{9, 2}, 0xFF102030);
  ASSERT_EQ(OpenResourceZip(ui_test::MakeZip(files)), ResourceError::kOk);
  SetResourcePath(os::Utf8ToWide(dir.path() + "/"));
  ExpectVariantWidths();
}

TEST_F(LanguageImageTest, VariantFromDiskWithoutAnArchive) {
  ui_test::ScratchFolder dir;
  for (const auto& [name, width] : LogoWidths()) {
    ui_test::WritePng(dir.path() + "/main/" + name, Size{width, 2}, 0xFF102030);
  }
  SetResourcePath(os::Utf8ToWide(dir.path() + "/"));
  ExpectVariantWidths();
}

TEST_F(LanguageImageTest, TheFlagMayFollowTheImageAndAReloadResolvesAgain) {
  ui_test::ScratchFolder dir;
  ui_test::WritePng(dir.path() + "/logo.png", Size{4, 4}, 0xFFFF0000);
  ui_test::WritePng(dir.path() + "/logo_en.png", Size{8, 4}, 0xFF00FF00);
  SetResourcePath(os::Utf8ToWide(dir.path() + "/"));
  SetImageLanguage(L"en");
  HBox row;
  Control* c = row.Add(std::make_unique<Control>());
  c->ApplyMarkupAttribute(L"bkimage", L"logo.png");
  c->ApplyMarkupAttribute(L"bkimageadaptlanguage", L"true");  // after the image
  c->ApplyMarkupAttribute(L"width", L"auto");
  row.SetPos(Rect{0, 0, 100, 10});
  EXPECT_EQ(c->GetPos().width(), 8);
  // The variant goes away; after a reload (images dropped) the plain file.
  std::filesystem::remove(dir.path() + "/logo_en.png");
  row.ClearImageCache();
  ImageCache::Clear();
  row.SetPos(Rect{0, 0, 99, 10});
  EXPECT_EQ(c->GetPos().width(), 4);
}

}  // namespace
}  // namespace ui
