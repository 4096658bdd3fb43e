// Named locks between processes of one user: the launcher's single-instance
// lock ("_VHT_LAUNCHER_VN") and the running game's instance lock
// ("_Zelt_Instance_").
//
// A lock is a file "<name>.lock" in the user's runtime folder held with an
// exclusive flock(2). The kernel drops the lock when its holder closes the
// file or ends in any way, a crash or SIGKILL included, so a launcher that
// died never blocks the next start. The file itself stays; it is never
// removed, because removing a lock file races with the next process opening
// it.
//
// The runtime folder is $XDG_RUNTIME_DIR when it is set to an absolute path
// of a folder of ours that only we may enter (mode 0700), else
// /tmp/varnholt-<uid>, made with mode 0700 when missing and refused when it
// is a symbolic link, not ours, or open to others: another user cannot make
// us use a folder they control.
//
//   os::NamedLock single_instance;
//   switch (single_instance.TryAcquire("_VHT_LAUNCHER_VN")) {
//     case os::NamedLockStatus::kAcquired: break;        // first launcher; keep the object
//     case os::NamedLockStatus::kHeldElsewhere: ...      // wake the running one, exit
//     case os::NamedLockStatus::kError: break;           // start anyway
//   }
//   bool game_running = os::IsNamedLockHeld("_Zelt_Instance_");
//
// The lock's file descriptor is close-on-exec, so a program the launcher
// starts does not inherit the lock.
//
// Thread rules: a NamedLock object belongs to one thread at a time; the
// free functions may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

enum class NamedLockStatus {
  kAcquired,       // this object holds the lock now
  kHeldElsewhere,  // another holder (another process, or another object) has it
  kError,          // no usable runtime folder, a bad name, or the file failed
};

class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock();
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Takes the lock `name` without waiting. A name is 1 to 200 characters of
  // letters, digits and "_-."; it may not start with ".". A lock this object
  // holds already is released first.
  NamedLockStatus TryAcquire(std::string_view name);

  // Lets the lock go; nothing when none is held.
  void Release();

  bool held() const { return fd_ >= 0; }
  // The errno behind the last kError, 0 otherwise.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// True when some process holds the lock `name` right now. Only looks: a
// lock file that does not exist is not held and is not made. The look
// takes the lock for an instant when it is free, as creating and closing a
// named kernel object would. False also when the folder cannot be used.
bool IsNamedLockHeld(std::string_view name);

// The runtime folder's path, made and checked as above; nullopt when there
// is no safe one.
std::optional<std::string> NamedLockFolder();

// True for names TryAcquire accepts. Pure.
bool IsValidLockName(std::string_view name);

}  // namespace os
