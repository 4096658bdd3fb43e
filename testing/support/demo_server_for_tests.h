// Test support: nginx serving the demo game of testing/demo_content (three
// versions, patches between them, a next version to pre-download) for a
// whole suite, with CURL_CA_BUNDLE naming its authority while it runs.
//
//   static void SetUpTestSuite() { DemoServer::Start(); }
//   static void TearDownTestSuite() { DemoServer::Stop(); }
//   ASSERT_TRUE(DemoServer::Get().started()) << DemoServer::Get().error();
//   DemoServer::Get().InstallInto("10077_0_2", "game");
//   settings["GateURLs"] = {DemoServer::Get().GateUrl("10077_0_2")};
//
// Thread rules: used from the test's own thread. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/version_map.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"

// The game file the launcher keeps under a second name as well.
inline constexpr char kDemoListName[] = "ZELT_Data/Resources/unity_default_resources";
inline constexpr char kDemoDiskName[] = "ZELT_Data/Resources/unity default resources";

class DemoServer {
 public:
  // `options`: the content server's, such as its slow rate.
  static void Start(const ContentServer::Options& options = ContentServer::Options()) {
    instance() = std::make_unique<DemoServer>();
    DemoServer& s = *instance();
    std::filesystem::create_directories(s.scratch_.Path("root"));
    if (!s.server_.Start(s.scratch_.Path("root"), s.scratch_.Path("nginx"), options)) {
      s.error_ = s.server_.error();
      return;
    }
    s.bundle_.emplace("CURL_CA_BUNDLE", s.server_.CaFile().c_str());
    const int status = RunProgramForTest({"python3", std::string(LAUNCHER_SOURCE_DIR) + "/testing/demo_content/make_demo_content.py",
                                          "--out", s.scratch_.Path("root/demo"), "--base-url", s.server_.Url("demo/")});
    if (status != 0) {
      s.error_ = "make_demo_content.py failed with " + std::to_string(status);
      return;
    }
    std::string error;
    if (!ParseJsonText(ReadFileForTest(s.scratch_.Path("root/demo/demo_content.json")), &s.summary_, &error)) {
      s.error_ = "demo_content.json: " + error;
      return;
    }
    s.started_ = true;
  }
  static void Stop() { instance().reset(); }
  static DemoServer& Get() { return *instance(); }

  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  const ContentServer& server() const { return server_; }
  // A served file of the demo game.
  std::string File(const std::string& relative) const { return scratch_.Path("root/demo/" + relative); }
  std::string GateUrl(const std::string& release) const { return server_.Url("demo/gate/" + release + "/"); }
  // A version's download servers at the slow rate.
  std::string SlowCdnUrl(const std::string& version) const {
    return server_.SlowBaseUrl() + "demo/cdn/" + version + "/";
  }
  // The paths of one update ("patched", "whole" or "removed").
  std::vector<std::string> UpdatePaths(const std::string& from, const std::string& to, const char* kind) const {
    std::vector<std::string> paths;
    for (const Json::Value& path : summary_["updates"][from + ">" + to][kind]) paths.push_back(path.asString());
    return paths;
  }
  std::string PatchSuffix(const std::string& from, const std::string& to) const {
    return summary_["updates"][from + ">" + to]["suffix"].asString();
  }
  // The files of a version as its served map lists them ("version" left out).
  VersionMap Map(const std::string& version) const {
    VersionMap map;
    std::string error;
    EXPECT_TRUE(ParseVersionMap(ReadFileForTest(File("cdn/" + version + "/version_map.txt")), &map, &error)) << error;
    map.erase("version");
    return map;
  }

  // `folder` as an earlier install of `version` left it: every served file
  // of its map, the launcher's second name of one of them, the map itself.
  void InstallInto(const std::string& version, const std::string& folder) const {
    for (const auto& [path, entry] : Map(version)) {
      WriteFileForTest(folder + "/" + path, ReadFileForTest(File("cdn/" + version + "/" + path)));
    }
    WriteFileForTest(folder + "/" + kDemoDiskName, ReadFileForTest(folder + "/" + kDemoListName));
    WriteFileForTest(folder + "/version_map.txt", ReadFileForTest(File("cdn/" + version + "/version_map.txt")));
  }

 private:
  static std::unique_ptr<DemoServer>& instance() {
    static std::unique_ptr<DemoServer> server;
    return server;
  }

  ScratchFolder scratch_;
  ContentServer server_;
  std::optional<ScopedEnvironmentVariable> bundle_;
  Json::Value summary_;
  bool started_ = false;
  std::string error_;
};
