#include "platform/ui/window_host.h"

#include <utility>

#include "platform/base/thread_registry.h"
#include "platform/ui/headless_host.h"

namespace ui {

namespace {
std::unique_ptr<HostPlatform>& Platform() {
  static std::unique_ptr<HostPlatform> platform;
  return platform;
}
}  // namespace

void HostPlatform::SetClipboardText(const std::wstring& text) { clipboard_ = text; }

void HostPlatform::RequestClipboardText(std::function<void(std::wstring text)> done) {
  std::wstring text = clipboard_;
  auto deliver = [done = std::move(done), text = std::move(text)]() mutable { done(std::move(text)); };
  if (nbase::ThreadRegistry::GetLoop(0)) {
    nbase::ThreadRegistry::PostTask(0, std::move(deliver));
  } else {
    deliver();
  }
}

void SetHostPlatform(std::unique_ptr<HostPlatform> platform) { Platform() = std::move(platform); }

HostPlatform& GetHostPlatform() {
  if (!Platform()) Platform() = std::make_unique<HeadlessPlatform>();
  return *Platform();
}

}  // namespace ui
