// The download statistics kept across runs, "Log.json" in the save folder.
//
//   DownloadLog log;
//   if (!LoadDownloadLog(GetSaveDir(), &log)) {
//     log = DownloadLog();                 // unreadable: defaults, saved at once
//     SaveDownloadLog(GetSaveDir(), log);
//   }
//
// The file is a JSON object of the five fields, tab-indented, members sorted
// by name. Reading takes each member only when it has its accepted type; a
// member of another type is skipped and the others are still read.
//
// Thread rules: a DownloadLog is a plain value; the launcher context holds
// the process's copy (thread 1 writes the numbers, thread 0 saves it at exit
// after thread 1 has stopped). The functions touch only what they are given
// and may run on any thread.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kDownloadLogFileName[] = "Log.json";

struct DownloadLog {
  bool firstInstall = true;    // no game install has finished yet
  uint64_t downloadSize = 0;   // bytes downloaded as of the last summary
  uint64_t downloadSpeed = 0;  // bytes per second of the last summarised span
  uint64_t downloadTime = 0;   // seconds of downloading, summed
  std::string downloadVersion;  // read and written back as it is
};

// Reads `saveFolder`/"Log.json" into `log`. False, log untouched, when the
// file cannot be read or parsed or its root is no object. Otherwise true;
// "firstInstall" is taken when a boolean, the three numbers when they are
// non-negative integers (or integral reals) that fit 64 bits unsigned,
// "downloadVersion" when a string.
bool LoadDownloadLog(const std::string& saveFolder, DownloadLog* log);

// Writes the five fields to `saveFolder`/"Log.json", atomically. False when
// the file could not be written; the old file then stays as it was.
bool SaveDownloadLog(const std::string& saveFolder, const DownloadLog& log);
