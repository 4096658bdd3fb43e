// The texts of the event reports: the four JSON records for the tracking
// endpoint and the query string of the install-attribution event, each a
// pure function of a ReportFacts record and the report's own arguments.
//
//   ReportFacts facts = ...;   // copied from the context, the manager and the machine
//   std::string body = BuildUiClickReport(facts, "click_button", "Install");
//   // {"action":"install","event_date":"2024-03-05",...,"uitype":"click_button"}
//   std::string query = BuildAttributionEvent(facts, "click_launch_download_game", "", "", "");
//   // "activity_kind=pc_starter&install_package_type=...&cpu_type=Intel%20Core"
//
// A JSON record is one line of UTF-8: an object whose members are all
// strings, sorted by key in ascending byte order, with no blanks around
// ":" and ",". Texts that are not valid UTF-8 have their bad bytes replaced
// by U+FFFD, so a record is always valid JSON in UTF-8. In the attribution
// text every value is percent-encoded as a query component.
//
// Thread rules: pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the reports read besides their own arguments. The event-report
// wrappers fill it: the context's part on the caller's thread at the call,
// the rest on thread 1 just before the report is built.
struct ReportFacts {
  // --- The launcher context, copied at the call. ---
  std::string installPackageType;  // "extra_config.txt"
  std::string gid;                 // "gid.txt"
  std::string language;            // the settings' language code
  std::string ip;                  // the player's address, "" until known
  std::string localGameVersion;
  std::string remoteGameVersion;
  std::string remoteMapVersion;  // version of the remote map last fetched
  std::string wantedPreDownloadVersion;
  std::string gamePath;           // the settings' game folder, UTF-8
  int32_t downloadSpeed = 0;      // the raw speed setting of game downloads
  std::string systemLanguage;     // the UI's current language code

  // --- The machine. ---
  std::string deviceId;
  std::string machineGuid;
  std::string cpuName;
  std::string windowsVersion;
  std::string productName;             // the system's product name, may be ""
  std::optional<std::string> country;  // ISO 3166 code; none when unknown
  std::string launcherFolder;          // the program's folder, ending in "/"
  bool gameRunning = false;
  uint64_t gameDriveFreeBytes = 0;  // available on the game folder's drive

  // --- The download manager's figures of the run (thread 1). ---
  int64_t lowestSpeed = 0;  // bytes a second
  int64_t highestSpeed = 0;
  std::string lowestSpeedPath;

  // --- The moment of the report (UTC). ---
  std::string date;       // "%4d-%02d-%02d"
  std::string time;       // "%02d:%02d:%02d"
  int64_t createdAt = 0;  // seconds since 1970-01-01
};

// Constants the reports carry.
inline constexpr char kReportGameId[] = "10043";
inline constexpr char kReportPackageName[] = "com.corvanegames.vht.pc.vn";
inline constexpr char kAttributionGameId[] = "_VHT_GAME_VN";

// The UI-click record: uitype as given, action lower-cased.
std::string BuildUiClickReport(const ReportFacts& facts, const std::string& uitype, const std::string& action);

// The launcher-detail record. Only for the action ids "15", "17" and "22"
// it has the speed, size and time arguments and the run's speed figures.
// "country" only when the facts have one.
std::string BuildLauncherDetailReport(const ReportFacts& facts, const std::string& actionId,
                                      const std::string& speed, const std::string& size,
                                      const std::string& downloadTime);

// The launcher-step record. Action type and step lower-cased. For the step
// "pre_install" it has "if_install_play" (IfInstallPlay), and a print info
// "rungame" is sent empty.
std::string BuildLauncherStepReport(const ReportFacts& facts, const std::string& printInfo,
                                    const std::string& speed, const std::string& size,
                                    const std::string& actionType, const std::string& step);

// The settings record: "if_autostart" and "close_set" only when not empty;
// both limits in decimal.
std::string BuildSettingsReport(const ReportFacts& facts, const std::string& autoStart,
                                const std::string& closeSetting, int32_t gameLimit, int32_t preDownloadLimit);

// The attribution event's query text, without the leading "?". The three
// values only for "click_launch_pause_game", "download_game_finish" and
// "update_game_finish".
std::string BuildAttributionEvent(const ReportFacts& facts, const std::string& eventName,
                                  const std::string& value1, const std::string& value2,
                                  const std::string& value3);

// "if_install_play" of a "pre_install" step: -1 without a wanted
// pre-download version; when ComparePreDownloadVersion (wanted, local,
// remote) gives 1: 1 when the print info is "rungame" or the game runs,
// else 0; -1 for any other comparison.
int IfInstallPlay(const std::string& wantedPreDownloadVersion, const std::string& localGameVersion,
                  const std::string& remoteGameVersion, const std::string& printInfo, bool gameRunning);

// A query component: letters, digits, "-", ".", "_" and "~" stay; every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string EncodeQueryComponent(const std::string& text);

// The action of a link button's UI click ("community"): the button's name
// without its leading "Forum_" when it begins with it, else the whole name.
std::string CommunityClickAction(const std::string& buttonName);

// ASCII letters lower-cased byte by byte; every other byte unchanged.
std::string AsciiLower(const std::string& text);

// The public-IP echo's reply with every white-space character (space, tab,
// line feed, vertical tab, form feed, carriage return) removed, when what
// is left is an IPv4 or IPv6 literal; nullopt otherwise.
std::optional<std::string> PublicIpFromReply(const char* data, int32_t size);

// The territory of a POSIX locale name ("de_AT.UTF-8" -> "AT"), upper case,
// when it is two letters; nullopt otherwise ("C", "POSIX", "en", "es_419").
std::optional<std::string> CountryFromLocaleName(const std::string& localeName);
