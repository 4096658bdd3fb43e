#include "uikit_ext/common_config.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"

namespace {

// A skin whose text files are the given (path -> bytes); records the paths
// asked for.
struct FakeSkin {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  SkinTextReader Reader() {
    return [this](const std::string& path, std::string* bytes) {
      asked.push_back(path);
      const auto found = files.find(path);
      if (found == files.end()) return false;
      *bytes = found->second;
      return true;
    };
  }
};

const char kVn[] = R"({"OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "Varnholt"}],
                       "Titles": {"en": {"title_main": "vn"}}})";
const char kCommon[] = R"({"Titles": {"en": {"title_main": "common"}}})";

TEST(CommonConfigTest, TheChannelFileComesFirst) {
  // These run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  FakeSkin skin{{{kChannelConfigFile, kVn}, {kCommonConfigFile, kCommon}}, {}};
  StringTable table;
  table.LoadFromMemory("STRING_GAME_TITLE = Launcher\n");
  ChannelConfig config;
  ASSERT_TRUE(LoadCommonConfig(skin.Reader(), "en", &table, &config));
  EXPECT_EQ(L"vn", config.titles["title_main"]);
  EXPECT_EQ(L"Varnholt", table.GetText(L"STRING_GAME_TITLE"));
  EXPECT_EQ(std::vector<std::string>{"common_config_CHANNEL_VN.json"}, skin.asked);
}

TEST(CommonConfigTest, WithoutTheChannelFileTheCommonOneIsRead) {
  // These run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  FakeSkin skin{{{kCommonConfigFile, kCommon}}, {}};
  StringTable table;
  table.LoadFromMemory("STRING_GAME_TITLE = Launcher\n");
  table.SetOverrides({{L"STRING_GAME_TITLE", L"old"}});
  ChannelConfig config;
  ASSERT_TRUE(LoadCommonConfig(skin.Reader(), "en", &table, &config));
  EXPECT_EQ(L"common", config.titles["title_main"]);
  // The overrides are the file's: none.
  EXPECT_EQ(L"Launcher", table.GetText(L"STRING_GAME_TITLE"));
}

TEST(CommonConfigTest, FailuresChangeNothingButDropTheOverrides) {
  // These run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
  } kCases[] = {
      {"both files missing", {}},
      // A channel file that does not parse is not replaced by the common one.
      {"channel file broken", {{kChannelConfigFile, "{"}, {kCommonConfigFile, kCommon}}},
      {"common file broken", {{kCommonConfigFile, "{\"Titles\": [}"}}},
  };
  for (const auto& c : kCases) {
    FakeSkin skin{c.files, {}};
    StringTable table;
    table.LoadFromMemory("STRING_GAME_TITLE = Launcher\n");
    table.SetOverrides({{L"STRING_GAME_TITLE", L"old"}});
    ChannelConfig config;
    config.titles["title_main"] = L"kept";
    EXPECT_FALSE(LoadCommonConfig(skin.Reader(), "en", &table, &config)) << c.name;
    EXPECT_EQ(L"kept", config.titles["title_main"]) << c.name;
    EXPECT_EQ(L"Launcher", table.GetText(L"STRING_GAME_TITLE")) << c.name;
  }
  StringTable table;
  ChannelConfig config;
  EXPECT_FALSE(LoadCommonConfig(SkinTextReader(), "en", &table, &config));
}

}  // namespace
