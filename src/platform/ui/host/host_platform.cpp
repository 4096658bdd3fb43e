// The kit's one host platform, set by whoever starts the kit; until then (and
// after it is reset to nullptr) the headless platform, so that windows made
// without a display still have a host.
#include <memory>
#include <utility>

#include "platform/base/thread_check.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/window_host.h"

namespace ui {

namespace {
std::unique_ptr<HostPlatform>& Platform() {
  static std::unique_ptr<HostPlatform> platform;
  return platform;
}
}  // namespace

void SetHostPlatform(std::unique_ptr<HostPlatform> platform) {
  NBASE_CHECK_THREAD(0);
  Platform() = std::move(platform);
}

HostPlatform& GetHostPlatform() {
  if (!Platform()) Platform() = std::make_unique<HeadlessPlatform>();
  return *Platform();
}

}  // namespace ui
