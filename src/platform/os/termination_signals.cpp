#include "platform/os/termination_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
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

// The write end of the pipe the signal handler reports to; -1 while no
// watcher runs.
std::atomic<int> g_forward_fd{-1};

// Runs on a thread that has the signals unblocked: one a library started
// before the program could block them. Async-signal-safe.
void ForwardSignal(int signal) {
  const int fd = g_forward_fd.load();
  if (fd < 0) return;
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  (void)!::write(fd, &number, 1);
  errno = saved;
}

}  // namespace

std::unique_ptr<TerminationSignalWatcher> TerminationSignalWatcher::Start(Handler handler) {
  const sigset_t set = TerminationSet();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return nullptr;
  // Non-blocking: a signal it shows may be taken by the handler before it
  // is read.
  const int signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  const int stopFd = eventfd(0, EFD_CLOEXEC);
  int forward[2] = {-1, -1};
  if (signalFd >= 0 && stopFd >= 0 && ::pipe2(forward, O_CLOEXEC | O_NONBLOCK) == 0) {
    try {
      return std::make_unique<TerminationSignalWatcher>(PassKey{}, signalFd, stopFd, forward[0], forward[1],
                                                        std::move(handler));
    } catch (const std::system_error&) {
      // No thread: fall through and undo.
    }
  }
  if (signalFd >= 0) ::close(signalFd);
  if (stopFd >= 0) ::close(stopFd);
  if (forward[0] >= 0) ::close(forward[0]);
  if (forward[1] >= 0) ::close(forward[1]);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return nullptr;
}

TerminationSignalWatcher::TerminationSignalWatcher(PassKey, int signalFd, int stopFd, int forwardReadFd,
                                                   int forwardWriteFd, Handler handler)
    : signalFd_(signalFd),
      stopFd_(stopFd),
      forwardReadFd_(forwardReadFd),
      forwardWriteFd_(forwardWriteFd),
      handler_(std::move(handler)) {
  thread_ = std::thread([this] { Watch(); });
  // Threads the program did not start may have the signals unblocked (a
  // library's thread started while it loaded); a signal delivered to one
  // of them reaches the handler there, which hands it to the watcher.
  g_forward_fd.store(forwardWriteFd_);
  struct sigaction action = {};
  action.sa_handler = &ForwardSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
  // The handler stays: a signal from now on is taken and ends nothing.
  g_forward_fd.store(-1);
  const uint64_t one = 1;
  while (::write(stopFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  if (thread_.joinable()) thread_.join();
  ::close(signalFd_);
  ::close(stopFd_);
  ::close(forwardReadFd_);
  ::close(forwardWriteFd_);
}

void TerminationSignalWatcher::Watch() {
  for (;;) {
    pollfd watched[3] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {forwardReadFd_, POLLIN, 0}};
    if (::poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((watched[1].revents & POLLIN) != 0) return;
    if ((watched[2].revents & POLLIN) != 0) {
      unsigned char number = 0;
      if (::read(forwardReadFd_, &number, 1) == 1 && handler_) handler_(number);
      continue;
    }
    if ((watched[0].revents & POLLIN) == 0) {
      if (watched[0].revents != 0) return;  // the descriptor failed
      continue;
    }
    signalfd_siginfo info;
    const ssize_t got = ::read(signalFd_, &info, sizeof(info));
    if (got == static_cast<ssize_t>(sizeof(info))) {
      if (handler_) handler_(static_cast<int>(info.ssi_signo));
    } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

}  // namespace os
