/*
 * Keeps clipboard text in the process and hands it back through a callback, for platforms that do
 * not override these two methods.
 */
#include "platform/ui/window_host.h"

#include <utility>

#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"

namespace ui {

void HostPlatform::SetClipboardText(const std::wstring& text) {
  NBASE_CHECK_THREAD(0);
  clipboard_ = text;
}

void HostPlatform::RequestClipboardText(std::function<void(std::wstring text)> done) {
  NBASE_CHECK_THREAD(0);
  // Copied now, so a SetClipboardText before the posted task runs does not change what `done`
  // receives.
  std::wstring text = clipboard_;
  auto deliver = [done = std::move(done), text = std::move(text)]() mutable { done(std::move(text)); };
  if (nbase::ThreadRegistry::GetLoop(0)) {
    nbase::ThreadRegistry::PostTask(0, std::move(deliver));
  } else {
    deliver();
  }
}

}  // namespace ui
