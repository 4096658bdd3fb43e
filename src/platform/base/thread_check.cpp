/*
 * Compares the id the calling thread is registered under with the one a member requires, and
 * aborts with a message naming the mismatch. A thread registered under no id can pass through a
 * thread-local role instead, which counts only while the registry has no loop for that id.
 */
#include "platform/base/thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/thread_registry.h"

namespace nbase {

namespace {

// Per thread, so a role taken by one test thread does not satisfy checks made on another; -1 means
// no role.
thread_local int role_for_tests = -1;

[[noreturn]] void Fail(const char* file, int line, const char* function, const char* what) {
  std::fprintf(stderr, "%s:%d: thread check failed in %s: %s\n", file, line, function, what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

int CheckedThreadId() {
  const int registered = ThreadRegistry::CurrentThreadId();
  // A real registration wins over a role.
  return registered != -1 ? registered : role_for_tests;
}

void CheckThread(int expected, const char* file, int line, const char* function) {
  const int registered = ThreadRegistry::CurrentThreadId();
  if (registered == expected) return;
  char what[160];
  if (registered == -1 && role_for_tests == expected) {
    // A test's stand-in is sound only while the real thread does not run.
    if (!ThreadRegistry::GetLoop(expected)) return;
    std::snprintf(what, sizeof what,
                  "runs on thread %d, called from a test thread acting as thread %d while thread %d runs",
                  expected, expected, expected);
    Fail(file, line, function, what);
  }
  if (registered != -1) {
    std::snprintf(what, sizeof what, "runs on thread %d, called on thread %d", expected, registered);
  } else if (role_for_tests != -1) {
    std::snprintf(what, sizeof what, "runs on thread %d, called from a test thread acting as thread %d",
                  expected, role_for_tests);
  } else {
    std::snprintf(what, sizeof what, "runs on thread %d, called on a thread that is no framework thread",
                  expected);
  }
  Fail(file, line, function, what);
}

ScopedThreadRoleForTests::ScopedThreadRoleForTests(int id) {
  // Refusing a role inside another is what lets the destructor simply set -1 instead of restoring
  // an earlier value.
  if (id < 0 || ThreadRegistry::CurrentThreadId() != -1 || role_for_tests != -1) {
    Fail(__FILE__, __LINE__, __func__, "a role is for a test thread registered under no id and in no role");
  }
  role_for_tests = id;
}

ScopedThreadRoleForTests::~ScopedThreadRoleForTests() { role_for_tests = -1; }

}  // namespace nbase
