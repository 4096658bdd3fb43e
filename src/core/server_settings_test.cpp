/*
 * Writes small JSON texts into a scratch folder, loads them with LoadSettingJson and compares the
 * fields, so reading, parsing and conversion are tested together. The key and conversion cases
 * start from a fresh ServerSettings through Load. The missing-file case keeps one object across
 * several loads to show what each leaves behind. The interval check needs no file.
 */
#include "core/server_settings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"

namespace {

// The settings are returned by value, so they outlive the scratch folder. A failed load is
// reported with the JSON text but does not end the test, which goes on to compare the fields.
ServerSettings Load(const std::string& text) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("setting.json"), text);
  ServerSettings settings;
  EXPECT_TRUE(LoadSettingJson(scratch.path(), &settings)) << text;
  return settings;
}

TEST(ServerSettingsTest, ReadsEveryKey) {
  const ServerSettings s = Load(
      "{\"GateKey\": \"WIN10VN_x\", \"GateURLs\": [\"https://a/\", \"https://b/\"],"
      " \"QaGate\": true, \"DisableAutoEnterGame\": true, \"DlcURLs\": \"https://d/\","
      " \"ActivityURL\": \"https://act/\", \"RefreshInterval\": 5, \"UpdateInterval\": 7,"
      " \"TrackURL\": \"https://t/?k=1\"}");
  EXPECT_EQ(s.GateKey, "WIN10VN_x");
  EXPECT_EQ(s.GateURLs, (std::vector<std::string>{"https://a/", "https://b/"}));
  EXPECT_TRUE(s.QaGate);
  EXPECT_TRUE(s.DisableAutoEnterGame);
  EXPECT_EQ(s.DlcURLs, std::vector<std::string>{"https://d/"});
  EXPECT_EQ(s.ActivityURL, "https://act/");
  EXPECT_EQ(s.RefreshInterval, 5);
  EXPECT_EQ(s.UpdateInterval, 7);
  EXPECT_EQ(s.TrackURL, "https://t/?k=1");
}

TEST(ServerSettingsTest, ConvertsAsTheJsonLibraryDoes) {
  // 5.9 is cut to 5. The list keeps three of its five elements, because [1] and {"a": 1} have no
  // text form and are skipped one by one.
  const ServerSettings s = Load(
      "{\"QaGate\": 1, \"DisableAutoEnterGame\": 0.0, \"RefreshInterval\": 5.9,"
      " \"UpdateInterval\": true, \"GateKey\": 12, \"ActivityURL\": false,"
      " \"GateURLs\": [\"x\", 3, [1], {\"a\": 1}, true], \"DlcURLs\": 7}");
  EXPECT_TRUE(s.QaGate);
  EXPECT_FALSE(s.DisableAutoEnterGame);
  EXPECT_EQ(s.RefreshInterval, 5);
  EXPECT_EQ(s.UpdateInterval, 1);
  EXPECT_EQ(s.GateKey, "12");
  EXPECT_EQ(s.ActivityURL, "false");
  EXPECT_EQ(s.GateURLs, (std::vector<std::string>{"x", "3", "true"}));
  EXPECT_EQ(s.DlcURLs, std::vector<std::string>{"7"});
}

TEST(ServerSettingsTest, ValuesThatDoNotConvertLeaveTheDefaults) {
  // 1e12 is outside the int32_t range, so the conversion throws and the interval stays 0. The text
  // "5" is refused too: asInt does not parse strings. An object given for a list is dropped whole,
  // not turned into an entry.
  const ServerSettings s = Load(
      "{\"QaGate\": \"yes\", \"RefreshInterval\": \"5\", \"UpdateInterval\": 1e12,"
      " \"GateKey\": [\"a\"], \"TrackURL\": {\"u\": 1}, \"DlcURLs\": {\"a\": \"b\"},"
      " \"ActivityURL\": null}");
  EXPECT_FALSE(s.QaGate);
  EXPECT_EQ(s.RefreshInterval, 0);
  EXPECT_EQ(s.UpdateInterval, 0);
  EXPECT_EQ(s.GateKey, "");
  EXPECT_EQ(s.TrackURL, "");
  EXPECT_TRUE(s.DlcURLs.empty());
  EXPECT_EQ(s.ActivityURL, "");
}

TEST(ServerSettingsTest, MissingOrBrokenFileChangesNothing) {
  ScratchFolder scratch;
  ServerSettings settings;
  // A value other than the default makes both an overwrite and a reset visible.
  settings.TrackURL = "kept";
  EXPECT_FALSE(LoadSettingJson(scratch.path(), &settings));
  WriteFileForTest(scratch.Path("setting.json"), "{\"TrackURL\": ");
  EXPECT_FALSE(LoadSettingJson(scratch.path(), &settings));
  EXPECT_EQ(settings.TrackURL, "kept");
  // A root that is no object parses, but holds no keys.
  WriteFileForTest(scratch.Path("setting.json"), "[\"TrackURL\"]");
  EXPECT_TRUE(LoadSettingJson(scratch.path(), &settings));
  EXPECT_EQ(settings.TrackURL, "kept");
}

TEST(ServerSettingsTest, IntervalsFromOneToNinetyNineMinutes) {
  EXPECT_EQ(IntervalMinutesOr(0, 30), 30);
  EXPECT_EQ(IntervalMinutesOr(100, 30), 30);
  EXPECT_EQ(IntervalMinutesOr(-5, 30), 30);
  EXPECT_EQ(IntervalMinutesOr(1, 30), 1);
  EXPECT_EQ(IntervalMinutesOr(5, 30), 5);
  EXPECT_EQ(IntervalMinutesOr(99, 30), 99);
}

}  // namespace
