/*
 * Pins the exact bytes that the report builders and the small text helpers beside them return,
 * with GoogleTest. A test starts from one fixed facts record, changes the fields its case turns on
 * and compares the result with a whole expected text, so a renamed key, a changed number format or
 * a moved member fails at once. Where only the presence or value of one member matters, the record
 * is parsed back and asked for it. The tests share no changeable state, so their order does not
 * matter.
 */
#include "net/event_report_builders.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "testing/support/event_report_facts_for_tests.h"
#include "util/json_util.h"

namespace {

ReportFacts Facts() { return GoldenReportFacts(); }

TEST(EventReportBuildersTest, UiClickGolden) {
  EXPECT_EQ(BuildUiClickReport(Facts(), "Click_Button", "Install"), kGoldenUiClickInstall);
}

TEST(EventReportBuildersTest, LauncherDetailOfARunSummaryCarriesTheFigures) {
  EXPECT_EQ(BuildLauncherDetailReport(Facts(), "15", "1.500", "2.250", "90"), kGoldenDetailPause);
}

TEST(EventReportBuildersTest, LauncherDetailOfOtherIdsLeavesTheFiguresOut) {
  ReportFacts facts = Facts();
  // Without a country the member is left out altogether rather than sent empty: in ascending order
  // it would stand between "channel" and "cpu", which are neighbours in the expected text.
  facts.country.reset();
  EXPECT_EQ(BuildLauncherDetailReport(facts, "16", "1.500", "2.250", "90"),
            R"({"action_id":"16","channel":"g42","cpu":"Intel(R) Core(TM) i7 CPU",)"
            R"("download_game_version":"10077_6_3","event_date":"2024-03-05",)"
            R"("event_time":"2024-03-05 07:08:09","game_id":"10043","game_version":"10077_5_3",)"
            R"("idfa":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",)"
            R"("install_package_type":"web_full","ip":"203.0.113.7","language":"de",)"
            R"("log_type":"zvrolepclauncherdetail",)"
            R"("machine_guid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","pkg":"com.corvanegames.vht.pc.vn",)"
            R"("system_type":"win","system_ver":"6.1.0"})");
  // Exactly "15", "17" and "22" carry them.
  const struct {
    const char* actionId;
    bool hasFigures;
  } cases[] = {{"15", true}, {"17", true}, {"22", true}, {"13", false}, {"23", false}, {"015", false}, {"", false}};
  // The id is compared as text, not as a number: "015" has the value of 15 and still gets no
  // figures, and an empty id counts as one of the others.
  for (const auto& c : cases) {
    Json::Value record;
    ASSERT_TRUE(ParseJsonText(BuildLauncherDetailReport(Facts(), c.actionId, "1", "2", "3"), &record, nullptr));
    for (const char* key : {"speed", "size", "download_time", "lowest_speed", "highest_speed",
                            "lowest_speed_location"}) {
      EXPECT_EQ(record.isMember(key), c.hasFigures) << c.actionId << " " << key;
    }
  }
}

TEST(EventReportBuildersTest, LauncherStepGolden) {
  EXPECT_EQ(BuildLauncherStepReport(Facts(), "Disk full", "0.500", "1.000", "Exception", "Update"),
            kGoldenStepException);
}

TEST(EventReportBuildersTest, PreInstallStepOfTheGameStartEmptiesItsPrintInfo) {
  ReportFacts facts = Facts();
  // With the fixed facts' remote version 10077_6_3, a wanted 10077_7_3 would compare as -1, since
  // the announced version differs and is older. Made equal to the local 10077_5_3, it no longer
  // stands in the way and the comparison gives 1.
  facts.remoteGameVersion = facts.localGameVersion;
  facts.wantedPreDownloadVersion = "10077_7_3";
  // "rungame" makes "if_install_play" 1 although the game is not running, and is then itself sent
  // as an empty "print_info". Byte figures are scaled to three decimals: 2097152 / 1048576 gives
  // "2.000" and 5368709120 / 1073741824 gives "5.000". "download_game_version" stays 10077_6_3
  // after the change of the remote game version, since it comes from the remote map version.
  EXPECT_EQ(BuildLauncherStepReport(facts, "rungame", "", "", "", "pre_install"),
            R"({"action_type":"","download_game_version":"10077_6_3","event_date":"2024-03-05",)"
            R"("event_time":"2024-03-05 07:08:09","game_id":"10043","game_version":"10077_5_3",)"
            R"("highest_speed":"3.000","if_install_play":"1","install_game_path":"/home/p/Varnholt Game",)"
            R"("install_launcher_path":"/opt/varnholt/","install_package_type":"web_full",)"
            R"("ip":"203.0.113.7","language":"de","left_capacity":"5.000","limit_speed":"4096",)"
            R"("log_type":"zvrolepclauncher","lowest_speed":"2.000",)"
            R"("lowest_speed_location":"./update/data/a.pak",)"
            R"("machine_guid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","pc_id":"PC0112345616947558",)"
            R"("print_info":"","size":"","speed":"","step":"pre_install","system":"",)"
            R"("system_language":"de"})");
}

TEST(EventReportBuildersTest, IfInstallPlayOnlyForPreInstallSteps) {
  struct Case {
    const char* wanted;
    const char* printInfo;
    bool running;
    const char* step;
    const char* expected;  // nullptr: no member
  };
  // A newer wanted version gives 1 for a start of the game or a running game, else 0. With no
  // wanted version, or one older than the local 10077_5_3, even a running game gives -1. The
  // upper-case step shows that the name is lower-cased before it is checked.
  const Case cases[] = {
      {"10077_7_3", "rungame", false, "pre_install", "1"},
      {"10077_7_3", "confirm", false, "pre_install", "0"},
      {"10077_7_3", "confirm", true, "pre_install", "1"},
      {"", "rungame", true, "pre_install", "-1"},
      {"10077_4_3", "rungame", true, "pre_install", "-1"},
      {"10077_7_3", "rungame", true, "PRE_INSTALL", "1"},
      {"10077_7_3", "rungame", true, "play", nullptr},
  };
  for (const Case& c : cases) {
    ReportFacts facts = Facts();
    facts.remoteGameVersion = facts.localGameVersion;
    facts.wantedPreDownloadVersion = c.wanted;
    facts.gameRunning = c.running;
    Json::Value record;
    ASSERT_TRUE(ParseJsonText(BuildLauncherStepReport(facts, c.printInfo, "", "", "", c.step), &record, nullptr));
    if (c.expected == nullptr) {
      EXPECT_FALSE(record.isMember("if_install_play")) << c.step;
      EXPECT_EQ(record["print_info"].asString(), c.printInfo);
    } else {
      EXPECT_EQ(record["if_install_play"].asString(), c.expected) << c.wanted << " " << c.printInfo;
    }
  }
}

TEST(EventReportBuildersTest, IfInstallPlayFollowsThePreDownloadComparison) {
  struct Case {
    const char* wanted;
    const char* local;
    const char* remote;
    const char* printInfo;
    bool running;
    int expected;
  };
  // An empty remote version takes no part: 10077_7_3 over the local 10077_5_3 is enough, and the 0
  // comes from the empty print info with no game running. A wanted text that is no version, such
  // as "x", and an empty local version both end in -1.
  const Case cases[] = {
      {"", "10077_5_3", "10077_5_3", "rungame", true, -1},
      {"10077_7_3", "10077_5_3", "", "", false, 0},
      {"10077_7_3", "10077_5_3", "10077_7_3", "rungame", false, 1},
      {"10077_7_3", "10077_5_3", "10077_6_3", "rungame", false, -1},  // announced differs and is older
      {"10077_5_3", "10077_5_3", "", "rungame", true, -1},           // not newer
      {"x", "10077_5_3", "", "rungame", true, -1},
      {"10077_7_3", "", "", "rungame", true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IfInstallPlay(c.wanted, c.local, c.remote, c.printInfo, c.running), c.expected)
        << c.wanted << " " << c.local << " " << c.remote;
  }
}

TEST(EventReportBuildersTest, SettingsAfterOnlyASpeedChange) {
  // Empty strings leave their members out, but the two limits have no such mark: a limit of 0 is
  // still sent, as "0".
  EXPECT_EQ(BuildSettingsReport(Facts(), "", "", 4096, 0), kGoldenSettingsSpeedOnly);
  EXPECT_EQ(BuildSettingsReport(Facts(), "1", "2", -1, 2147483647),
            R"({"close_set":"2","event_date":"2024-03-05","event_time":"2024-03-05 07:08:09","game_id":"10043",)"
            R"("if_autostart":"1","install_package_type":"web_full","install_speed_limit":"-1","language":"de",)"
            R"("log_type":"zvrolepcstartersetting","machine_guid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",)"
            R"("pc_id":"PC0112345616947558","pre_install_speed_limit":"2147483647"})");
}

TEST(EventReportBuildersTest, RecordsAreOneLineOfValidUtf8WhateverTheTextsHold) {
  // Quote, backslash, control characters, a slash, an accented letter, a
  // stray byte that is no UTF-8.
  const std::string text = "a\"b\\c\nd\te/f\xc3\xa9g\xffh\x01";
  const std::string record = BuildUiClickReport(Facts(), text, "X");
  EXPECT_EQ(record.find('\n'), std::string::npos);
  EXPECT_NE(record.find(R"("uitype":"a\"b\\c\nd\te/f)"
                        "\xc3\xa9g\xef\xbf\xbdh"
                        R"(\u0001"})"),
            std::string::npos)
      << record;
  Json::Value parsed;
  ASSERT_TRUE(ParseJsonText(record, &parsed, nullptr));
  EXPECT_EQ(parsed["uitype"].asString(), "a\"b\\c\nd\te/f\xc3\xa9g\xef\xbf\xbdh\x01");
}

TEST(EventReportBuildersTest, EveryMemberIsAStringInAscendingKeyOrder) {
  ReportFacts facts = Facts();
  facts.wantedPreDownloadVersion = "10077_7_3";
  const std::vector<std::string> records = {
      BuildUiClickReport(facts, "community", "Discord"),
      BuildLauncherDetailReport(facts, "22", "1", "2", "3"),
      BuildLauncherStepReport(facts, "", "", "", "", "pre_install"),
      BuildSettingsReport(facts, "0", "1", 10, 20),
  };
  for (const std::string& record : records) {
    Json::Value parsed;
    ASSERT_TRUE(ParseJsonText(record, &parsed, nullptr)) << record;
    ASSERT_TRUE(parsed.isObject());
    std::vector<std::string> keys;
    // JsonCpp keeps an object's members sorted by name, so the parsed keys come out in order
    // whatever the text looks like; their order alone proves nothing about the record.
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
      EXPECT_TRUE(it->isString()) << it.name();
      keys.push_back(it.name());
    }
    // The keys in the text appear in the order the parser lists them.
    size_t at = 0;
    for (const std::string& key : keys) {
      // Each search starts where the previous key was found. A key written too early would lie
      // before that place, so the search would end in npos and the assertion would stop the test.
      const size_t found = record.find("\"" + key + "\":", at);
      ASSERT_NE(found, std::string::npos) << key;
      at = found;
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(record.find(": "), std::string::npos);
    EXPECT_EQ(record.find('\n'), std::string::npos);
  }
}

TEST(EventReportBuildersTest, AttributionEventWithoutValuesEndsWithTheEncodedCpuName) {
  // The values "1", "2" and "3" are passed but must not show up for this event. "created_at" is
  // the same moment as the facts' date and time: 1709622489 is 2024-03-05 07:08:09 UTC.
  EXPECT_EQ(BuildAttributionEvent(Facts(), "click_launch_download_game", "1", "2", "3"),
            "activity_kind=pc_starter&install_package_type=web_full&uuid=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
            "&gid=g42&app_version=10077_5_3&app_id=com.corvanegames.vht.pc.vn"
            "&app_name=com.corvanegames.vht.pc.vn&package_name=com.corvanegames.vht.pc.vn"
            "&created_at=1709622489&store=pc&game_id=_VHT_GAME_VN&ip_address=203.0.113.7&language=de"
            "&os_version=6.1.0&event_name=click_launch_download_game"
            "&cpu_type=Intel%28R%29%20Core%28TM%29%20i7%20CPU");
}

TEST(EventReportBuildersTest, AttributionEventOfARunSummaryCarriesItsValues) {
  ReportFacts facts = Facts();
  facts.ip = "";
  // Unencoded, this text would end the value at "&" and add a parameter "b"; encoded it stays one
  // value, a%26b%3Dc.
  facts.gid = "a&b=c";
  EXPECT_EQ(BuildAttributionEvent(facts, "update_game_finish", "1.500", "2.250", "90 s"),
            "activity_kind=pc_starter&install_package_type=web_full&uuid=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
            "&gid=a%26b%3Dc&app_version=10077_5_3&app_id=com.corvanegames.vht.pc.vn"
            "&app_name=com.corvanegames.vht.pc.vn&package_name=com.corvanegames.vht.pc.vn"
            "&created_at=1709622489&store=pc&game_id=_VHT_GAME_VN&ip_address=&language=de"
            "&os_version=6.1.0&event_name=update_game_finish&event_value1=1.500&event_value2=2.250"
            "&event_value3=90%20s&cpu_type=Intel%28R%29%20Core%28TM%29%20i7%20CPU");
  for (const char* event : {"click_launch_pause_game", "download_game_finish", "update_game_finish"}) {
    EXPECT_NE(BuildAttributionEvent(facts, event, "a", "b", "c").find("&event_value1=a&event_value2=b&event_value3=c&"),
              std::string::npos)
        << event;
  }
  // The event name is matched with its case, so "Update_game_finish" is not one of the three.
  for (const char* event : {"click_launch_start_open", "apply_update_game_success", "Update_game_finish"}) {
    EXPECT_EQ(BuildAttributionEvent(facts, event, "a", "b", "c").find("event_value"), std::string::npos) << event;
  }
}

TEST(EventReportBuildersTest, QueryComponentsKeepOnlyUnreservedBytes) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b", "a%20b"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"&=?/+%#", "%26%3D%3F%2F%2B%25%23"},
      {"\xc3\xa9", "%C3%A9"},
      {"\n\x7f", "%0A%7F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeQueryComponent(c.text), c.encoded) << c.text;
}

TEST(EventReportBuildersTest, CommunityClicksDropTheForumPrefix) {
  EXPECT_EQ(CommunityClickAction("Forum_Discord"), "Discord");
  EXPECT_EQ(CommunityClickAction("Forum_"), "");
  EXPECT_EQ(CommunityClickAction("forum_Discord"), "forum_Discord");
  EXPECT_EQ(CommunityClickAction("Privacy_Forum_"), "Privacy_Forum_");
}

TEST(EventReportBuildersTest, AsciiLowerTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("Install"), "install");
  EXPECT_EQ(AsciiLower("PRE_INSTALL-9"), "pre_install-9");
  EXPECT_EQ(AsciiLower("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");
}

TEST(EventReportBuildersTest, PublicIpReplyIsUsedOnlyAsAnIpLiteral) {
  const struct {
    // Held as std::string, not as a C string, so that a row can contain a zero byte: the row of 12
    // bytes is the 11 of the address and a NUL, which is no white space and makes the reply
    // unusable.
    std::string reply;
    const char* address;  // nullptr: not usable
  } cases[] = {
      {"203.0.113.7\n", "203.0.113.7"},
      {" 203.0.113.7\r\n", "203.0.113.7"},
      {"203.0.\t113.7", "203.0.113.7"},
      {"2001:db8::1\n", "2001:db8::1"},
      {"203.0.113.7 and more", nullptr},
      {"<html>blocked</html>", nullptr},
      {"203.0.113.256", nullptr},
      {std::string("203.0.113.7\0", 12), nullptr},
      {std::string(100, '1'), nullptr},
      {" \n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> address =
        PublicIpFromReply(c.reply.data(), static_cast<int32_t>(c.reply.size()));
    if (c.address == nullptr) {
      EXPECT_FALSE(address) << c.reply;
    } else {
      EXPECT_EQ(address.value_or("none"), c.address) << c.reply;
    }
  }
  // A null pointer gives no address even when the size is above zero.
  EXPECT_FALSE(PublicIpFromReply(nullptr, 5));
}

TEST(EventReportBuildersTest, CountryIsTheLocalesTwoLetterTerritory) {
  const struct {
    const char* locale;
    const char* country;  // nullptr: none
  } cases[] = {
      {"de_AT.UTF-8", "AT"}, {"en_US", "US"},  {"zh-tw", "TW"},   {"sr_RS@latin", "RS"},
      {"C", nullptr},        {"POSIX", nullptr}, {"en", nullptr}, {"es_419", nullptr},
      {"", nullptr},         {"en_.UTF-8", nullptr},
  };
  // The territory follows "_" or "-" and ends at "." or "@"; "tw" is raised to "TW". "es_419" has
  // three digits and "en_.UTF-8" nothing in that place, so both give none.
  for (const auto& c : cases) {
    const std::optional<std::string> country = CountryFromLocaleName(c.locale);
    if (c.country == nullptr) {
      EXPECT_FALSE(country) << c.locale;
    } else {
      EXPECT_EQ(country.value_or("none"), c.country) << c.locale;
    }
  }
}

}  // namespace
