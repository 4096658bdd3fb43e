// The event reports the download manager asks for (the pause and continue
// reports, the speed and summary reports). The reports themselves are built
// and sent by the event-report code, which sets these hooks on the
// manager at start-up; until then each hook does nothing.
//
//   DownloadManager::Instance().reports.launcherDetail =
//       [](std::string actionId, std::string speed, std::string size, std::string time) {
//         ReportLauncherDetail(LauncherContext::Instance(), actionId, speed, size, time);
//       };
//
// Thread rules: set the hooks before thread 1 starts; they are called on
// thread 1 and must only hand the work on.
#pragma once

#include <functional>
#include <string>

struct DownloadReports {
  // ReportLauncherStep: print info, speed, size, action type, step, send now.
  std::function<void(std::string printInfo, std::string speed, std::string size, std::string actionType,
                     std::string step, bool sendNow)>
      launcherStep = [](std::string, std::string, std::string, std::string, std::string, bool) {};
  // ReportLauncherDetail: action id, speed, size, download time.
  std::function<void(std::string actionId, std::string speed, std::string size, std::string downloadTime)>
      launcherDetail = [](std::string, std::string, std::string, std::string) {};
  // ReportAttributionEvent: event name, value 1, value 2, value 3.
  std::function<void(std::string eventName, std::string value1, std::string value2, std::string value3)>
      attributionEvent = [](std::string, std::string, std::string, std::string) {};
};
