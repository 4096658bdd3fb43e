// Plays sound files without making the caller wait: each file is handed to
// a thread of the player's own, which plays it through libcanberra (the
// desktop's sound server, or ALSA).
//
//   shell::SoundPlayer player;
//   if (!player.Play("/home/p/.local/share/game/ding.wav")) { /* not a file: nothing plays */ }
//
// Only a local regular file plays: a path that names nothing, a folder, a
// device or a pipe, or that is a URL ("scheme://..."), is refused at once,
// so no open can hang and nothing goes to the network. Nothing else plays
// in its place (no default sound). A file that is no sound plays nothing.
// At most kMaxQueuedSounds wait to be played; a Play beyond that is
// refused. Destroying the player stops what is playing and waits for its
// thread.
//
// Thread rules: Play and the destructor from one thread at a time (thread
// 0 in the launcher); the playing happens on the player's own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace shell {

inline constexpr size_t kMaxQueuedSounds = 4;

// True for a path that Play accepts: not empty, not a URL, naming an
// existing regular file (through links).
bool IsPlayableSoundPath(const std::string& path);

class SoundPlayer {
 public:
  SoundPlayer() = default;
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Queues the file and returns at once; false when it was refused.
  bool Play(const std::string& path);
  // Files handed to the sound library so far (its answer aside), for tests.
  size_t started() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;  // guarded by mutex_
  bool stopping_ = false;          // guarded by mutex_
  size_t started_ = 0;             // guarded by mutex_
  std::thread thread_;
};

}  // namespace shell
