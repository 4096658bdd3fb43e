#include "platform/shell/sound_player.h"

#include <canberra.h>
#include <sys/stat.h>

namespace shell {

bool IsPlayableSoundPath(const std::string& path) {
  if (path.empty() || path.find("://") != std::string::npos) return false;
  // stat, never open: a pipe or device would block the opener.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

SoundPlayer::~SoundPlayer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SoundPlayer::Play(const std::string& path) {
  if (!IsPlayableSoundPath(path)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || queue_.size() >= kMaxQueuedSounds) return false;
    queue_.push_back(path);
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_one();
  return true;
}

size_t SoundPlayer::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

void SoundPlayer::Run() {
  // Made on first use, on this thread: opening the sound server may take
  // its time.
  ca_context* context = nullptr;
  if (ca_context_create(&context) == CA_SUCCESS) {
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Varnholt", nullptr);
  }
  while (true) {
    std::string path;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      path = std::move(queue_.front());
      queue_.pop_front();
      ++started_;
    }
    // The file is checked again: it may have changed since it was queued.
    if (context == nullptr || !IsPlayableSoundPath(path)) continue;
    // The library plays in the background; this thread only hands on.
    ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "never",
                    nullptr);
  }
  if (context != nullptr) ca_context_destroy(context);
}

}  // namespace shell
