#include "platform/os/termination_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace os {
namespace {

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

std::unique_ptr<TerminationSignalWatcher> TerminationSignalWatcher::Start(Handler handler) {
  const sigset_t set = TerminationSet();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return nullptr;
  const int signal_fd = signalfd(-1, &set, SFD_CLOEXEC);
  const int stop_fd = eventfd(0, EFD_CLOEXEC);
  if (signal_fd >= 0 && stop_fd >= 0) {
    try {
      return std::make_unique<TerminationSignalWatcher>(PassKey{}, signal_fd, stop_fd,
                                                        std::move(handler));
    } catch (const std::system_error&) {
      // No thread: fall through and undo.
    }
  }
  if (signal_fd >= 0) ::close(signal_fd);
  if (stop_fd >= 0) ::close(stop_fd);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return nullptr;
}

TerminationSignalWatcher::TerminationSignalWatcher(PassKey, int signal_fd, int stop_fd,
                                                   Handler handler)
    : signal_fd_(signal_fd), stop_fd_(stop_fd), handler_(std::move(handler)) {
  thread_ = std::thread([this] { Watch(); });
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
  const uint64_t one = 1;
  while (::write(stop_fd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  if (thread_.joinable()) thread_.join();
  ::close(signal_fd_);
  ::close(stop_fd_);
}

void TerminationSignalWatcher::Watch() {
  for (;;) {
    pollfd watched[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((watched[1].revents & POLLIN) != 0) return;
    if ((watched[0].revents & POLLIN) == 0) {
      if (watched[0].revents != 0) return;  // the descriptor failed
      continue;
    }
    signalfd_siginfo info;
    const ssize_t got = ::read(signal_fd_, &info, sizeof(info));
    if (got == static_cast<ssize_t>(sizeof(info))) {
      if (handler_) handler_(static_cast<int>(info.ssi_signo));
    } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

}  // namespace os
