// Test support: one fixed set of report facts, the values behind every
// golden text of the event reports.
//
//   ReportFacts facts = GoldenReportFacts();
//   facts.ip = "";   // a variation for one case
//   EXPECT_EQ(BuildUiClickReport(facts, "click_button", "play"), R"({...})");
//
// Thread rules: a plain value. Header-only so that it never becomes part
// of a product library.
#pragma once

#include "net/event_report_builders.h"

inline ReportFacts GoldenReportFacts() {
  ReportFacts facts;
  facts.installPackageType = "web_full";
  facts.gid = "g42";
  facts.language = "de";
  facts.ip = "203.0.113.7";
  facts.localGameVersion = "10077_5_3";
  facts.remoteGameVersion = "10077_6_3";
  facts.remoteMapVersion = "10077_6_3";
  facts.gamePath = "/home/p/Varnholt Game";
  facts.downloadSpeed = 4096;
  facts.systemLanguage = "de";
  facts.deviceId = "PC0112345616947558";
  facts.machineGuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  facts.cpuName = "Intel(R) Core(TM) i7 CPU";
  facts.windowsVersion = "6.1.0";
  facts.productName = "";
  facts.country = "AT";
  facts.launcherFolder = "/opt/varnholt/";
  facts.gameDriveFreeBytes = 5368709120;  // 5 GiB
  facts.lowestSpeed = 2097152;            // 2 MB/s
  facts.highestSpeed = 3145728;           // 3 MB/s
  facts.lowestSpeedPath = "./update/data/a.pak";
  facts.date = "2024-03-05";
  facts.time = "07:08:09";
  facts.createdAt = 1709622489;
  return facts;
}
