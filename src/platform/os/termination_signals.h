// SIGINT and SIGTERM as requests to end the program in order, instead of
// the default that kills it on the spot: the signals are blocked and read
// from a signalfd by a thread of their own, which hands each one to a
// handler (the launcher posts its exit to the UI thread from there).
//
//   auto watcher = os::TerminationSignalWatcher::Start([](int signal) {
//     RequestExit();                    // runs on the watcher's thread
//   });
//   RunThreads();                       // every thread started now has them blocked
//   watcher.reset();                    // stop watching before the end
//
// Thread rules: Start blocks the signals in the calling thread only, so it
// must run before the program starts any other thread (threads inherit the
// block). A thread a library started while it loaded (WebKit's allocator
// has one) has them unblocked: a handler installed for both hands a signal
// delivered there to the watcher too. The handler runs on the watcher's own thread and must only hand
// the work on. Programs started later get the default signal handling back
// (os::StartDetachedProcess resets it). Destroy the watcher on the thread
// that started it.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace os {

class TerminationSignalWatcher {
 public:
  using Handler = std::function<void(int signal)>;

  // Null, with the signals unblocked again, when the watch cannot be set up.
  static std::unique_ptr<TerminationSignalWatcher> Start(Handler handler);

  // Stops the watching thread. The signals stay blocked (and handled where
  // they are not): one that arrives from now on ends nothing, so that a
  // shutdown under way can finish.
  ~TerminationSignalWatcher();
  TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
  TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

  // Only Start() constructs; the key keeps the constructor out of reach.
  struct PassKey {
    explicit PassKey() = default;
  };
  TerminationSignalWatcher(PassKey, int signalFd, int stopFd, int forwardReadFd, int forwardWriteFd,
                           Handler handler);

 private:
  void Watch();

  const int signalFd_;
  const int stopFd_;  // an eventfd; written once to stop the thread
  // A pipe the signal handler writes the signal's number to.
  const int forwardReadFd_;
  const int forwardWriteFd_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace os
