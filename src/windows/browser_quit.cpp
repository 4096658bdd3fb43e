/*
 * Ends thread 0's loop by polling. CheckUntil either quits the loop or posts itself again as a
 * delayed task, so the loop keeps running other tasks between two checks. The deadline is fixed
 * once and handed on with each repost, so repeated checks do not extend the bound.
 */
#include "windows/browser_quit.h"

#include <memory>
#include <utility>

#include "platform/base/message_loop.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"

namespace {

constexpr int64_t kCheckPeriodUs = 20000;

std::function<size_t()>& Counter() {
  static std::function<size_t()> counter;
  return counter;
}

void QuitThread0() {
  if (std::shared_ptr<nbase::MessageLoop> loop = nbase::ThreadRegistry::GetLoop(0)) loop->Quit();
}

void CheckUntil(std::chrono::steady_clock::time_point deadline) {
  const std::function<size_t()>& counter = Counter();
  if (!counter || counter() == 0 || std::chrono::steady_clock::now() >= deadline) {
    QuitThread0();
    return;
  }
  // If the next check cannot be posted, nothing would call CheckUntil again, so the loop is quit
  // at once.
  if (!nbase::ThreadRegistry::PostDelayedTask(0, [deadline] { CheckUntil(deadline); }, kCheckPeriodUs)) {
    QuitThread0();
  }
}

}  // namespace

void SetOpenBrowserCounter(std::function<size_t()> counter) { Counter() = std::move(counter); }

void QuitWhenBrowsersClosed(std::chrono::milliseconds bound) {
  NBASE_CHECK_THREAD(0);
  CheckUntil(std::chrono::steady_clock::now() + bound);
}
