#include "net/net_hooks.h"

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "core/report_hooks.h"
#include "platform/base/thread_check.h"

TEST(NetHooksTest, FillsTheDownloadManagerHooks) {
  // The pump hook runs on thread 1: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(1);
  InstallNetHooks();
  const EngineHooks& engine = GetEngineHooks();
  EXPECT_TRUE(engine.downloadManagerInit);
  EXPECT_TRUE(engine.downloadManagerPump);
  EXPECT_TRUE(engine.downloadManagerDisable);
  EXPECT_TRUE(engine.downloadManagerShutdown);
  EXPECT_TRUE(engine.downloadManagerTogglePause);
  // Before Init the pump has nothing to do and the toggle nothing to pause.
  engine.downloadManagerPump();
  EXPECT_TRUE(GetReportHooks().updateSpeedLimit);
}
