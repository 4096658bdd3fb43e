// Checks a thread rule in debug and sanitizer builds. A member whose header
// says "Runs on thread N." opens with NBASE_CHECK_THREAD(N); a call from any
// other thread prints the member, its file and line, the thread it expected
// and the one it found, and aborts, so a test run under the sanitizers stops
// at the wrong call instead of racing on.
//
//   // Runs on thread 1.
//   void DownloadManager::Pump() {
//     NBASE_CHECK_THREAD(1);
//     ...
//   }
//
// Enabled when NDEBUG is not defined or LAUNCHER_THREAD_CHECKS is (the build
// defines it for the sanitizer builds); otherwise the macro is no code.
//
// The thread found is the framework id the calling thread is registered
// under (ThreadRegistry::CurrentThreadId). A test may let its own thread,
// registered under no id, act as thread N inside a ScopedThreadRoleForTests,
// and only while no real thread is registered as N: a test that runs a
// thread N of its own calls thread N's members on that thread.
//
// Threads: everything here acts on the calling thread.
#pragma once

#if !defined(NDEBUG) || defined(LAUNCHER_THREAD_CHECKS)
#define NBASE_THREAD_CHECKS 1
#else
#define NBASE_THREAD_CHECKS 0
#endif

#if NBASE_THREAD_CHECKS
#define NBASE_CHECK_THREAD(id) ::nbase::CheckThread((id), __FILE__, __LINE__, __func__)
#else
#define NBASE_CHECK_THREAD(id) static_cast<void>(0)
#endif

namespace nbase {

// The check behind NBASE_CHECK_THREAD: returns when the calling thread is
// framework thread `expected` (or acts as it in a test), else prints why and
// aborts.
void CheckThread(int expected, const char* file, int line, const char* function);

// The framework id the calling thread counts as for the checks: its
// registered id, else the id it acts as in a test, else -1.
int CheckedThreadId();

// Lets a test's thread that is registered under no id act as framework
// thread `id` for the checks, for the scope's lifetime. It posts and runs
// nothing: tasks posted to `id` go where they went before. A check made
// while another thread is registered as `id` fails, and so does a role
// taken by a registered thread or inside another role.
class ScopedThreadRoleForTests {
 public:
  explicit ScopedThreadRoleForTests(int id);
  ScopedThreadRoleForTests(const ScopedThreadRoleForTests&) = delete;
  ScopedThreadRoleForTests& operator=(const ScopedThreadRoleForTests&) = delete;
  ~ScopedThreadRoleForTests();
};

}  // namespace nbase
