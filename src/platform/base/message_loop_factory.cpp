/*
 * Keeps one process-wide factory for UI-type loops behind a mutex, and falls back to a plain loop
 * when that factory is empty.
 */
#include "platform/base/message_loop_factory.h"

#include <mutex>
#include <utility>

#include "platform/base/default_message_loop.h"

namespace nbase {

namespace {

struct UiFactory {
  std::mutex mutex;
  MessageLoopFactory factory;  // guarded by mutex
};

UiFactory& GetUiFactory() {
  static UiFactory uiFactory;
  return uiFactory;
}

}  // namespace

void SetUiMessageLoopFactory(MessageLoopFactory factory) {
  UiFactory& ui = GetUiFactory();
  std::lock_guard<std::mutex> lock(ui.mutex);
  ui.factory = std::move(factory);
}

std::shared_ptr<MessageLoop> CreateMessageLoop(MessageLoopType type) {
  if (type == MessageLoopType::kUI) {
    MessageLoopFactory factory;
    {
      UiFactory& ui = GetUiFactory();
      std::lock_guard<std::mutex> lock(ui.mutex);
      // Copied under the lock but called after its release, so a factory that itself installs
      // another does not deadlock on this mutex.
      factory = ui.factory;
    }
    if (factory) return factory();
  }
  return std::make_shared<DefaultMessageLoop>();
}

}  // namespace nbase
