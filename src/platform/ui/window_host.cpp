#include "platform/ui/window_host.h"

#include "platform/ui/headless_host.h"

namespace ui {

namespace {
std::unique_ptr<HostPlatform>& Platform() {
  static std::unique_ptr<HostPlatform> platform;
  return platform;
}
}  // namespace

void SetHostPlatform(std::unique_ptr<HostPlatform> platform) { Platform() = std::move(platform); }

HostPlatform& GetHostPlatform() {
  if (!Platform()) Platform() = std::make_unique<HeadlessPlatform>();
  return *Platform();
}

}  // namespace ui
