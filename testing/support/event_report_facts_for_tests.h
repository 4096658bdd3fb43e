// Test support: one fixed set of report facts, the values behind every
// golden text of the event reports, and the golden texts the builders' tests
// and the tests against a recording endpoint share.
//
//   ReportFacts facts = GoldenReportFacts();
//   EXPECT_EQ(BuildSettingsReport(facts, "", "", 4096, 0), kGoldenSettingsSpeedOnly);
//   facts.ip = "";   // a variation for one case
//
// Thread rules: plain values. Header-only so that it never becomes part of
// a product library.
#pragma once

#include "net/event_report_builders.h"

// Fills one set of report facts with constants and returns it by value, so a test can change a
// field for its own case without affecting another. The golden texts below spell out what the
// report builders give for these values, so a changed value must be changed in each text that
// shows it. Speeds, sizes and labels missing here come from the builder arguments named above each
// text.
inline ReportFacts GoldenReportFacts() {
  ReportFacts facts;
  facts.installPackageType = "web_full";
  // Appears as "channel" in the detail report and as "gid" in the attribution event.
  facts.gid = "g42";
  facts.language = "de";
  facts.ip = "203.0.113.7";
  // Differs from the remote version on purpose of the check: "game_version" must show 10077_5_3
  // and "download_game_version" 10077_6_3, so swapping the two breaks the golden texts.
  facts.localGameVersion = "10077_5_3";
  facts.remoteGameVersion = "10077_6_3";
  facts.remoteMapVersion = "10077_6_3";
  facts.gamePath = "/home/p/Varnholt Game";
  // The step report shows this as "limit_speed"; its "speed" is a builder argument.
  facts.downloadSpeed = 4096;
  facts.systemLanguage = "de";
  facts.deviceId = "PC0112345616947558";
  // One value under several keys: "machine_guid" in the JSON reports that carry it, also "idfa" in
  // the detail report, and "uuid" in the attribution event.
  facts.machineGuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  // The spaces and parentheses exercise escaping: JSON keeps them as they are, while the
  // attribution event needs %20, %28 and %29.
  facts.cpuName = "Intel(R) Core(TM) i7 CPU";
  facts.windowsVersion = "6.1.0";
  facts.productName = "";
  facts.country = "AT";
  facts.launcherFolder = "/opt/varnholt/";
  // 5368709120 / 1024^3 = 5, which the step report prints as "5.000"; the number does not fit in
  // 32 bits.
  facts.gameDriveFreeBytes = 5368709120;  // 5 GiB
  // Speeds are divided by 1024^2 and printed with three decimals: 2097152 gives "2.000" and
  // 3145728 gives "3.000".
  facts.lowestSpeed = 2097152;            // 2 MB/s
  facts.highestSpeed = 3145728;           // 3 MB/s
  facts.lowestSpeedPath = "./update/data/a.pak";
  // Used alone as "event_date", and joined to the time by a space as "event_time".
  facts.date = "2024-03-05";
  facts.time = "07:08:09";
  // The same moment as the date and time above, read as UTC, in Unix seconds; nothing here derives
  // one from the other, so change them together.
  facts.createdAt = 1709622489;
  return facts;
}

// BuildUiClickReport(GoldenReportFacts(), "Click_Button", "Install").
inline constexpr char kGoldenUiClickInstall[] =
    R"({"action":"install","event_date":"2024-03-05","event_time":"2024-03-05 07:08:09",)"
    R"("game_id":"10043","install_package_type":"web_full","log_type":"zozozizezazaraduvoduvo",)"
    R"("pc_id":"PC0112345616947558","uitype":"Click_Button"})";

// BuildLauncherDetailReport(GoldenReportFacts(), "15", "1.500", "2.250", "90").
inline constexpr char kGoldenDetailPause[] =
    R"({"action_id":"15","channel":"g42","country":"AT","cpu":"Intel(R) Core(TM) i7 CPU",)"
    R"("download_game_version":"10077_6_3","download_time":"90","event_date":"2024-03-05",)"
    R"("event_time":"2024-03-05 07:08:09","game_id":"10043","game_version":"10077_5_3",)"
    R"("highest_speed":"3.000","idfa":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",)"
    R"("install_package_type":"web_full","ip":"203.0.113.7","language":"de",)"
    R"("log_type":"zvrolepclauncherdetail","lowest_speed":"2.000",)"
    R"("lowest_speed_location":"./update/data/a.pak",)"
    R"("machine_guid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","pkg":"com.corvanegames.vht.pc.vn",)"
    R"("size":"2.250","speed":"1.500","system_type":"win","system_ver":"6.1.0"})";

// BuildLauncherStepReport(GoldenReportFacts(), "Disk full", "0.500", "1.000",
// "Exception", "Update").
inline constexpr char kGoldenStepException[] =
    R"({"action_type":"exception","download_game_version":"10077_6_3","event_date":"2024-03-05",)"
    R"("event_time":"2024-03-05 07:08:09","game_id":"10043","game_version":"10077_5_3",)"
    R"("highest_speed":"3.000","install_game_path":"/home/p/Varnholt Game",)"
    R"("install_launcher_path":"/opt/varnholt/","install_package_type":"web_full",)"
    R"("ip":"203.0.113.7","language":"de","left_capacity":"5.000","limit_speed":"4096",)"
    R"("log_type":"zvrolepclauncher","lowest_speed":"2.000",)"
    R"("lowest_speed_location":"./update/data/a.pak",)"
    R"("machine_guid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","pc_id":"PC0112345616947558",)"
    R"("print_info":"Disk full","size":"1.000","speed":"0.500","step":"update","system":"",)"
    R"("system_language":"de"})";

// BuildSettingsReport(GoldenReportFacts(), "", "", 4096, 0).
inline constexpr char kGoldenSettingsSpeedOnly[] =
    R"({"event_date":"2024-03-05","event_time":"2024-03-05 07:08:09","game_id":"10043",)"
    R"("install_package_type":"web_full","install_speed_limit":"4096","language":"de",)"
    R"("log_type":"zvrolepcstartersetting","machine_guid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",)"
    R"("pc_id":"PC0112345616947558","pre_install_speed_limit":"0"})";

// BuildAttributionEvent(GoldenReportFacts(), "click_launch_pause_game",
// "1.500", "2.250", "90").
inline constexpr char kGoldenAttributionPause[] =
    "activity_kind=pc_starter&install_package_type=web_full&uuid=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
    "&gid=g42&app_version=10077_5_3&app_id=com.corvanegames.vht.pc.vn"
    "&app_name=com.corvanegames.vht.pc.vn&package_name=com.corvanegames.vht.pc.vn"
    "&created_at=1709622489&store=pc&game_id=_VHT_GAME_VN&ip_address=203.0.113.7&language=de"
    "&os_version=6.1.0&event_name=click_launch_pause_game&event_value1=1.500&event_value2=2.250"
    "&event_value3=90&cpu_type=Intel%28R%29%20Core%28TM%29%20i7%20CPU";
