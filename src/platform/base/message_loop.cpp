#include "platform/base/message_loop.h"

#include <utility>

namespace nbase {

namespace {

thread_local std::shared_ptr<MessageLoop> current_loop;

}  // namespace

std::shared_ptr<MessageLoop> MessageLoop::Current() { return current_loop; }

MessageLoop::ScopedCurrent::ScopedCurrent(std::shared_ptr<MessageLoop> loop)
    : previous_(std::exchange(current_loop, std::move(loop))) {}

MessageLoop::ScopedCurrent::~ScopedCurrent() {
  // Release our reference outside the thread-local so a loop destroyed here
  // sees a consistent Current().
  std::shared_ptr<MessageLoop> ours = std::exchange(current_loop, std::move(previous_));
}

}  // namespace nbase
