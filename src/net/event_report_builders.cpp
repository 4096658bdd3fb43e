/*
 * Turns a snapshot of facts and the few values of one event into the text of a report; the
 * builders only return text and send nothing. Four builders fill a Record, which cleans each value
 * to UTF-8 and writes one line of JSON, while the attribution event is a string of percent-encoded
 * key=value pairs. The remaining functions prepare inputs: they lower-case or trim names, and read
 * an IP address or a country out of outside text. No state is kept between calls, so the result
 * depends on the arguments alone.
 */
#include "net/event_report_builders.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <exception>

#include <json/json.h>

#include "core/version_map.h"
#include "net/speed_stats.h"
#include "platform/os/wide_text.h"

namespace {

// The texts are outside input in part (error texts, paths, server
// replies): a record must stay valid UTF-8 whatever they hold.
std::string ValidUtf8(const std::string& text) {
  // Text with only bytes below 0x80 is valid UTF-8 already and is returned as it is. One higher
  // byte sends the whole text through wide text and back, so the result is encoded afresh instead
  // of being copied from the input.
  for (unsigned char c : text) {
    if (c >= 0x80) return os::WideToUtf8(os::Utf8ToWide(text));
  }
  return text;
}

// One record under construction; members are written in ascending key
// order whatever the order they are added in.
class Record {
 public:
  // Every value is stored as a JSON string, numbers included. Adding a key a second time replaces
  // the first value.
  Record& Add(const char* key, const std::string& value) {
    root_[key] = ValidUtf8(value);
    return *this;
  }

  // One line of UTF-8; "" only when the writer failed.
  std::string Write() const {
    try {
      Json::StreamWriterBuilder builder;
      builder["emitUTF8"] = true;
      builder["indentation"] = "";
      return Json::writeString(builder, root_);
    } catch (const std::exception&) {
      // The builders hand this empty string on, so their callers must take it as no record.
      return std::string();
    }
  }

 private:
  Json::Value root_{Json::objectValue};
};

// The date and time members every record ends with.
void AddMoment(Record& record, const ReportFacts& facts) {
  // event_time holds the date and the time joined by a space, not the time alone.
  record.Add("event_date", facts.date).Add("event_time", facts.date + " " + facts.time);
}

void AddSpeedFigures(Record& record, const ReportFacts& facts) {
  record.Add("lowest_speed", MegabytesPerSecondText(facts.lowestSpeed))
      .Add("highest_speed", MegabytesPerSecondText(facts.highestSpeed))
      .Add("lowest_speed_location", facts.lowestSpeedPath);
}

std::string GigabytesOfFreeSpace(uint64_t bytes) {
  char text[64];
  // Divides by 2^30 and keeps three decimals: 1610612736 bytes give "1.500". The largest uint64_t
  // gives 15 characters, well within the buffer.
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(bytes) / 1073741824.0);
  return text;
}

// Ids are compared as text. For any other id the detail report leaves out the speed, size and
// download time it was given.
bool IsRunSummaryAction(const std::string& actionId) {
  return actionId == "15" || actionId == "17" || actionId == "22";
}

// For any other event name the three values passed to BuildAttributionEvent are left out.
bool IsEventWithValues(const std::string& eventName) {
  return eventName == "click_launch_pause_game" || eventName == "download_game_finish" ||
         eventName == "update_game_finish";
}

// Compares explicit ranges instead of calling isalnum, so the locale cannot change what is
// escaped.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Unlike isspace, this is well defined for a negative char, which a reply with bytes above 0x7f
// can hold.
bool IsReplyWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string BuildUiClickReport(const ReportFacts& facts, const std::string& uitype, const std::string& action) {
  Record record;
  // Of the two caller texts only action is lower-cased below; uitype is sent as given.
  record.Add("log_type", "zozozizezazaraduvoduvo")
      .Add("game_id", kReportGameId)
      .Add("install_package_type", facts.installPackageType)
      .Add("pc_id", facts.deviceId)
      .Add("uitype", uitype)
      .Add("action", AsciiLower(action));
  AddMoment(record, facts);
  return record.Write();
}

std::string BuildLauncherDetailReport(const ReportFacts& facts, const std::string& actionId,
                                      const std::string& speed, const std::string& size,
                                      const std::string& downloadTime) {
  Record record;
  record.Add("log_type", "zvrolepclauncherdetail")
      .Add("game_id", kReportGameId)
      .Add("idfa", facts.machineGuid)
      .Add("machine_guid", facts.machineGuid)
      .Add("install_package_type", facts.installPackageType)
      .Add("channel", facts.gid)
      .Add("game_version", facts.localGameVersion)
      .Add("download_game_version", facts.remoteGameVersion)
      .Add("language", facts.language)
      .Add("cpu", facts.cpuName)
      .Add("system_type", "win")
      .Add("system_ver", facts.windowsVersion)
      .Add("action_id", actionId)
      .Add("pkg", kReportPackageName)
      .Add("ip", facts.ip);
  // An unknown country leaves the member out instead of sending it empty.
  if (facts.country) record.Add("country", *facts.country);
  if (IsRunSummaryAction(actionId)) {
    record.Add("speed", speed).Add("size", size).Add("download_time", downloadTime);
    AddSpeedFigures(record, facts);
  }
  AddMoment(record, facts);
  return record.Write();
}

std::string BuildLauncherStepReport(const ReportFacts& facts, const std::string& printInfo,
                                    const std::string& speed, const std::string& size,
                                    const std::string& actionType, const std::string& step) {
  // Lower-cased before the comparison, so "Pre_Install" counts as pre_install too.
  const std::string sentStep = AsciiLower(step);
  const bool preInstall = sentStep == "pre_install";
  Record record;
  record.Add("log_type", "zvrolepclauncher")
      .Add("game_id", kReportGameId)
      .Add("machine_guid", facts.machineGuid)
      .Add("pc_id", facts.deviceId)
      .Add("install_package_type", facts.installPackageType)
      .Add("action_type", AsciiLower(actionType))
      .Add("step", sentStep);
  AddMoment(record, facts);
  record.Add("language", facts.language)
      .Add("install_game_path", facts.gamePath)
      .Add("install_launcher_path", facts.launcherFolder)
      .Add("speed", speed)
      .Add("limit_speed", std::to_string(facts.downloadSpeed))
      .Add("size", size)
      .Add("ip", facts.ip)
      .Add("system_language", facts.systemLanguage)
      .Add("system", facts.productName);
  AddSpeedFigures(record, facts);
  // download_game_version is taken from remoteMapVersion here, while the detail report fills the
  // same key from remoteGameVersion.
  record.Add("game_version", facts.localGameVersion)
      .Add("download_game_version", facts.remoteMapVersion)
      .Add("left_capacity", GigabytesOfFreeSpace(facts.gameDriveFreeBytes));
  if (preInstall) {
    record.Add("if_install_play",
               std::to_string(IfInstallPlay(facts.wantedPreDownloadVersion, facts.localGameVersion,
                                            facts.remoteGameVersion, printInfo, facts.gameRunning)));
  }
  // On the pre_install step "rungame" is a signal for IfInstallPlay above, already expressed in
  // if_install_play, so print_info goes out empty. On other steps "rungame" is sent like any text.
  record.Add("print_info", preInstall && printInfo == "rungame" ? std::string() : printInfo);
  return record.Write();
}

std::string BuildSettingsReport(const ReportFacts& facts, const std::string& autoStart,
                                const std::string& closeSetting, int32_t gameLimit, int32_t preDownloadLimit) {
  Record record;
  record.Add("log_type", "zvrolepcstartersetting")
      .Add("game_id", kReportGameId)
      .Add("pc_id", facts.deviceId)
      .Add("language", facts.language)
      .Add("machine_guid", facts.machineGuid)
      .Add("install_package_type", facts.installPackageType);
  // An empty text means the setting is not reported, and its member is left out; the two limits
  // are always sent.
  if (!autoStart.empty()) record.Add("if_autostart", autoStart);
  if (!closeSetting.empty()) record.Add("close_set", closeSetting);
  record.Add("install_speed_limit", std::to_string(gameLimit))
      .Add("pre_install_speed_limit", std::to_string(preDownloadLimit));
  AddMoment(record, facts);
  return record.Write();
}

std::string BuildAttributionEvent(const ReportFacts& facts, const std::string& eventName,
                                  const std::string& value1, const std::string& value2,
                                  const std::string& value3) {
  std::string text = "activity_kind=pc_starter&";
  // Appends the key, which already ends in '=', then the encoded value and a '&'. The last pair,
  // cpu_type, is written by hand below so that the text does not end in '&'.
  auto pair = [&text](const char* key, const std::string& value) {
    text += key;
    text += EncodeQueryComponent(value);
    text += '&';
  };
  pair("install_package_type=", facts.installPackageType);
  pair("uuid=", facts.machineGuid);
  pair("gid=", facts.gid);
  pair("app_version=", facts.localGameVersion);
  pair("app_id=", kReportPackageName);
  pair("app_name=", kReportPackageName);
  pair("package_name=", kReportPackageName);
  pair("created_at=", std::to_string(facts.createdAt));
  text += "store=pc&";
  pair("game_id=", kAttributionGameId);
  pair("ip_address=", facts.ip);
  pair("language=", facts.language);
  pair("os_version=", facts.windowsVersion);
  pair("event_name=", eventName);
  if (IsEventWithValues(eventName)) {
    pair("event_value1=", value1);
    pair("event_value2=", value2);
    pair("event_value3=", value3);
  }
  text += "cpu_type=";
  text += EncodeQueryComponent(facts.cpuName);
  return text;
}

int IfInstallPlay(const std::string& wantedPreDownloadVersion, const std::string& localGameVersion,
                  const std::string& remoteGameVersion, const std::string& printInfo, bool gameRunning) {
  // -1 means the question does not apply: no version is wanted, or the comparison gives something
  // other than 1. Otherwise the result is 1 if the game is being started or already runs, else 0.
  if (wantedPreDownloadVersion.empty()) return -1;
  if (ComparePreDownloadVersion(wantedPreDownloadVersion, localGameVersion, remoteGameVersion) != 1) return -1;
  return printInfo == "rungame" || gameRunning ? 1 : 0;
}

// Works byte by byte, so a space becomes %20, not '+', and each byte of a multi-byte character
// gets its own escape: "a b&c" gives "a%20b%26c".
std::string EncodeQueryComponent(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  // The unsigned type matters: with a negative char, c >> 4 would index before the start of kHex.
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0f];
    }
  }
  return encoded;
}

std::string CommunityClickAction(const std::string& buttonName) {
  static constexpr char kForumPrefix[] = "Forum_";
  // rfind from position 0 can match only at the start, so "Forum_News" gives "News" while
  // "MyForum_News" stays whole. sizeof counts the closing zero, hence the minus 1.
  return buttonName.rfind(kForumPrefix, 0) == 0 ? buttonName.substr(sizeof kForumPrefix - 1) : buttonName;
}

// Only A to Z change; the bytes of multi-byte UTF-8 characters are left alone, so valid text stays
// valid.
std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<std::string> PublicIpFromReply(const char* data, int32_t size) {
  if (data == nullptr || size <= 0) return std::nullopt;
  std::string address;
  for (int32_t i = 0; i < size; ++i) {
    if (IsReplyWhiteSpace(data[i])) continue;
    // No literal is longer than an IPv6 address with an IPv4 tail.
    if (address.size() >= INET6_ADDRSTRLEN || data[i] == '\0') return std::nullopt;
    // A zero byte never gets here: inet_pton reads a C string and would judge only the part before
    // it.
    address += data[i];
  }
  if (address.empty()) return std::nullopt;
  // Large enough for the result of either family; the parsed bytes are not used, only whether the
  // text is a valid address.
  in6_addr buffer;
  if (inet_pton(AF_INET, address.c_str(), &buffer) == 1 || inet_pton(AF_INET6, address.c_str(), &buffer) == 1) {
    return address;
  }
  return std::nullopt;
}

// Takes what follows the first '_' or '-', up to a '.' or '@': "en_US.UTF-8" and "en-us" both give
// "US". "C" has no separator and gives nothing, as does "zh-Hans-CN", whose remainder "Hans-CN" is
// not two characters long.
std::optional<std::string> CountryFromLocaleName(const std::string& localeName) {
  const size_t separator = localeName.find_first_of("_-");
  if (separator == std::string::npos) return std::nullopt;
  const size_t end = localeName.find_first_of(".@", separator + 1);
  const std::string territory =
      localeName.substr(separator + 1, end == std::string::npos ? std::string::npos : end - separator - 1);
  if (territory.size() != 2) return std::nullopt;
  std::string upper;
  for (char c : territory) {
    // Raised to upper case first, so the check below needs only A to Z; a digit or a non-ASCII
    // byte refuses the whole name.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    upper += c;
  }
  return upper;
}
