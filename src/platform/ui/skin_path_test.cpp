/*
 * Checks that skin lookups cannot climb out of the resource path, first on the strings
 * ResolveSkinPath returns and then on a rendered window. An accepted path comes back joined,
 * normalised and with forward slashes; a refused one comes back empty. Both tests call
 * SetResourcePath first, since the same folder and path can give another answer under another
 * resource path.
 */
#include "platform/ui/skin_path.h"

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

class SkinPathTest : public ui_test::UiTest {};

TEST_F(SkinPathTest, PathsStayInsideTheResourcePath) {
  SetResourcePath(L"resources/themes/default/");
  // main/ plus ../../lang/en.ini works out to resources/themes/lang/en.ini, one level above the
  // resource path, so an empty result is expected.
  struct Case {
    const char* folder;
    const char* path;
    const char* expected;
  } cases[] = {
      {"resources/themes/default/main/", "../public/bk_shadow.png", "resources/themes/default/public/bk_shadow.png"},
      {"resources/themes/default/main/", "img\\logo.png", "resources/themes/default/main/img/logo.png"},
      {"resources/themes/default/main/", "./a/../b.png", "resources/themes/default/main/b.png"},
      {"resources/themes/default/", "setting/skin.xml", "resources/themes/default/setting/skin.xml"},
      {"resources/themes/default/main", "x.png", "resources/themes/default/main/x.png"},
      {"resources/themes/default/main/", "../../lang/en.ini", ""},
      {"resources/themes/default/main/", "../../../../etc/passwd", ""},
      {"resources/themes/default/main/", "/etc/passwd", ""},
      {"resources/themes/default/main/", "\\etc\\passwd", ""},
      {"resources/themes/default/", "..", ""},
      {"resources/themes/default/", "", ""},
      {"", "resources/themes/default/x.png", "resources/themes/default/x.png"},
      {"elsewhere/", "x.png", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveSkinPath(c.folder, c.path), c.expected) << c.folder << " + " << c.path;
  }

  // With no resource path set, the folder itself becomes the limit: from /tmp/skin/ a plain b.png
  // resolves, while ../b.png would land in /tmp and is refused.
  SetResourcePath(L"");
  EXPECT_EQ(ResolveSkinPath("", "a/b.png"), "a/b.png");
  EXPECT_EQ(ResolveSkinPath("", "../b.png"), "");
  EXPECT_EQ(ResolveSkinPath("/tmp/skin/", "b.png"), "/tmp/skin/b.png");
  EXPECT_EQ(ResolveSkinPath("/tmp/skin/", "../b.png"), "");
}

TEST_F(SkinPathTest, ImagesAndIncludesOutsideTheSkinAreRefused) {
  ui_test::ScratchFolder dir;
  ui_test::WritePng(dir.path() + "/outside.png", {4, 4}, 0xFFFF0000);
  ui_test::WriteFile(dir.path() + "/outside.xml", std::string("<Window><Label name=\"leaked\"/></Window>"));
  ui_test::WritePng(dir.path() + "/skin/inside.png", {4, 4}, 0xFFFF0000);
  SetResourcePath(os::Utf8ToWide(dir.path() + "/skin/"));

  auto w = ui_test::MakeWindow(R"(<HBox>
      <Control width="10" bkimage="inside.png"/>
      <Control width="10" bkimage="../outside.png"/>
      <Control width="10" bkimage="file=')" + dir.path() + R"(/outside.png'"/>
      <Include source="../outside.xml"/>
    </HBox>)",
                               {30, 10});
  SurfacePtr img = RenderWindow(*w);
  // Three controls of width 10 stand side by side, so x 5, 15 and 25 hit their middles; 0 means
  // nothing was painted there.
  EXPECT_EQ(PixelAt(img.get(), 5, 5), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(img.get(), 15, 5), 0u);
  EXPECT_EQ(PixelAt(img.get(), 25, 5), 0u);
  EXPECT_EQ(w->FindControl(L"leaked"), nullptr);
}

}  // namespace
}  // namespace ui
