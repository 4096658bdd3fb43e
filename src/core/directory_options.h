// What the directory service's last reply decided for the update: whether
// patches are used ("PatchOption", above 0), whether the transfers add a
// tick parameter ("UseWebExtraParam"), whether the game start deletes the
// game's log ("DeleteLogTXT"), whether pre-downloaded files are checked
// ("PreDlcCheck"), the activity page ("ActivityAddr"), and whether it
// demands the launcher update. One record in the launcher context.
//
//   DirectoryOptions& options = context.directoryOptions;
//   options.patchOption = 1;                       // the prepare state, thread 1
//   if (options.patchOption > 0) AskForPatches();  // any thread
//   browser.Load(options.GetActivityAddr());       // thread 0
//
// Thread rules: the prepare state writes it on thread 1; the other update
// states, the download pump, the game start and the main window read it.
// The flags and the number are atomics (no ordering between two of them is
// relied on); the activity address is behind the record's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class DirectoryOptions {
 public:
  // "PatchOption" until a reply says otherwise.
  static constexpr int32_t kDefaultPatchOption = 2;

  DirectoryOptions() = default;
  DirectoryOptions(const DirectoryOptions&) = delete;
  DirectoryOptions& operator=(const DirectoryOptions&) = delete;

  // The directory service demands the launcher update.
  std::atomic<bool> forceUpdateLauncher{false};
  // "PreDlcCheck" of the directory reply.
  std::atomic<bool> preDlcCheck{false};
  // "PatchOption" of the directory reply (above 0: patches are used).
  std::atomic<int32_t> patchOption{kDefaultPatchOption};
  // "UseWebExtraParam" of the directory reply.
  std::atomic<bool> useWebExtraParam{false};
  // "DeleteLogTXT" of the directory reply.
  std::atomic<bool> deleteLogTxt{false};

  // "ActivityAddr" of the directory reply. Any thread.
  std::string GetActivityAddr() const;
  void SetActivityAddr(const std::string& address);

  // Every field back to its value at construction.
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::string activityAddr_;
};
