/*
 * Checks the hook installation and the channel configuration load against the real process-wide
 * objects: the hook table, the string table, the open skin archive and the kit's environment.
 * Hooks are called as the core would call them and the results read back through the direct
 * getters. The load tests use a context of their own and cover one successful and one failed load.
 */
#include "uikit_ext/uikit_hooks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/ui_environment.h"
#include "testing/support/ui_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"

namespace {

// Each test starts from the default skin folder and leaves the shared archive, string table and
// hooks empty for the next one.
class UikitHooksTest : public ::testing::Test {
 protected:
  // The UI's start-up is thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0_{0};

  // Set again before each test, because one test points the path at a folder that does not exist.
  void SetUp() override { ui::SetResourcePath(L"resources/themes/default/"); }
  void TearDown() override {
    ui::CloseResourceZip();
    StringTable::Instance().Clear();
    // Assigning a fresh table drops the installed lambdas.
    GetEngineHooks() = EngineHooks();
  }

  // Copies the settings, changes the language code and writes them back, so the other settings
  // keep their values.
  void UseLanguage(const std::string& code) {
    LauncherSettings settings = context_.GetSettings();
    settings.languageCode = code;
    context_.SetSettings(settings);
  }

  // Separate from LauncherContext::Instance(), so loaded titles and links end with the test.
  LauncherContext context_;
};

TEST_F(UikitHooksTest, InstallsEveryUiHook) {
  InstallUiHooks();
  const EngineHooks& hooks = GetEngineHooks();
  EXPECT_TRUE(hooks.openSkinArchive && hooks.startupUi && hooks.loadCommonConfig && hooks.reloadSkinAndLanguage &&
              hooks.currentLanguage && hooks.setCurrentLanguage && hooks.setCurrentChannel &&
              hooks.setImageLanguage && hooks.shutdownUi);
  // Set through the hook and read through the plain getter, which shows that the hook reaches the
  // real setting.
  hooks.setCurrentChannel("VN");
  hooks.setImageLanguage("en");
  EXPECT_EQ("VN", CurrentChannel());
  EXPECT_EQ("en", ImageLanguage());
  hooks.setCurrentLanguage(L"vi");
  EXPECT_EQ(L"vi", hooks.currentLanguage());
  // The kit's copies, which the skins' `channel` and language images read.
  EXPECT_EQ(L"VN", ui::GetCurrentChannel());
  EXPECT_EQ(L"en", ui::GetImageLanguage());
  EXPECT_EQ(L"vi", ui::GetCurrentLanguage());
  // TearDown does not cover the language or the kit's environment, so they are put back here.
  SetCurrentLanguage(L"zh_CN");
  ui::ResetUiEnvironment();
}

// The shipped channel file for Vietnamese: its own titles, the English
// privacy and terms pages, and the English link buttons.
TEST_F(UikitHooksTest, TheChannelFileFillsTheContext) {
  ASSERT_EQ(ui::ResourceError::kOk, ui::OpenResourceZip(BuiltInSkinArchive()));
  StringTable::Instance().LoadFromMemory("STRING_GAME_TITLE = Launcher\n");
  UseLanguage("vi");
  // A key the channel file lacks; it must be gone after the load, which proves replacement and not
  // merging.
  context_.channel.titles["stale"] = L"x";
  ASSERT_TRUE(LoadCommonConfigInto(context_));
  EXPECT_EQ(L"Cuộc Hành Quân Băng Giá", context_.channel.titles["title_main"]);
  EXPECT_EQ(0u, context_.channel.titles.count("stale"));
  EXPECT_EQ("https://www.varnholt.example/en/privacy", context_.channel.linkUrls["Privacy"]);
  EXPECT_EQ("https://www.varnholt.example/en/terms", context_.channel.linkUrls["Service"]);
  std::vector<std::string> keys;
  for (const JumpLink& link : context_.channel.jumpLinks) keys.push_back(link.key);
  // Compares vectors, so the order of the link buttons counts as well as their keys.
  EXPECT_EQ((std::vector<std::string>{"Forum_facebook", "Forum_facebookgroup", "Forum_youtube", "FAQ"}), keys);
  EXPECT_EQ("https://www.varnholt.example/en/faq", context_.channel.linkUrls["FAQ"]);
  EXPECT_EQ(L"Varnholt", StringTable::Instance().GetText(L"STRING_GAME_TITLE"));
}

TEST_F(UikitHooksTest, WithoutAChannelFileNothingChanges) {
  ASSERT_EQ(ui::ResourceError::kOk, ui::OpenResourceZip(ui_test::MakeZip({{"resources/lang/en.ini", "A = b"}})));
  // The archive holds only a language file and this folder does not exist, so neither place offers
  // a channel configuration.
  ui::SetResourcePath(L"/nonexistent-skin-folder/");
  StringTable::Instance().LoadFromMemory("STRING_GAME_TITLE = Launcher\n");
  // With this override in place, reading "Launcher" at the end proves that the failed load cleared
  // it.
  StringTable::Instance().SetOverrides({{L"STRING_GAME_TITLE", L"old"}});
  context_.channel.titles["title_main"] = L"kept";
  EXPECT_FALSE(LoadCommonConfigInto(context_));
  EXPECT_EQ(L"kept", context_.channel.titles["title_main"]);
  EXPECT_EQ(L"Launcher", StringTable::Instance().GetText(L"STRING_GAME_TITLE"));
}

}  // namespace
