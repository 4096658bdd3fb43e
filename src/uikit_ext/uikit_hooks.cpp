/*
 * Wires the UI functions into the core's shared hook table. Installing creates no window and no
 * message loop: it stores a loop factory and a set of lambdas, and the work happens when the core
 * calls them. The configuration loader is a separate function that takes its context as a
 * parameter, so it can run on a context other than the shared one.
 */
#include "uikit_ext/uikit_hooks.h"

#include <memory>
#include <utility>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "platform/base/message_loop_factory.h"
#include "platform/base/thread_check.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/window_host.h"
#include "uikit_ext/cef_startup.h"
#include "uikit_ext/common_config.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/skin_text_file.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"
#include "uikit_ext/ui_startup.h"
#include "util/paths.h"

bool LoadCommonConfigInto(LauncherContext& context) {
  NBASE_CHECK_THREAD(0);
  ChannelConfig config;
  // Parsing fills a local config, so a failed load returns before the context is touched. The
  // string table is passed in directly and does not have that protection: its overrides are
  // already emptied on failure.
  if (!LoadCommonConfig(ReadSkinTextFile, context.GetSettings().languageCode, &StringTable::Instance(),
                        &config)) {
    return false;
  }
  // Each move replaces the whole container, so a title key from the previous language does not
  // survive a switch.
  context.channel.titles = std::move(config.titles);
  context.channel.linkUrls = std::move(config.linkUrls);
  context.channel.jumpLinks = std::move(config.jumpLinks);
  return true;
}

void InstallUiHooks() {
  // Thread 0's loop is GLib's main loop, so GTK's events and the posted
  // tasks run on one thread.
  nbase::SetUiMessageLoopFactory([] { return std::make_shared<ui::GlibMessageLoop>(); });
  // Must stay a reference: assignments to a copy would never reach the core.
  EngineHooks& hooks = GetEngineHooks();
  hooks.openSkinArchive = [] { OpenSkinArchive(); };
  hooks.startupUi = [](const std::wstring& resourceRoot, const std::wstring& theme, const std::wstring& language) {
    // Windows go on the X display when there is one; without it they stay
    // headless (nothing on screen, the launcher still updates).
    if (std::unique_ptr<ui::GtkPlatform> gtk = ui::GtkPlatform::Create()) ui::SetHostPlatform(std::move(gtk));
    // Runs after the host platform is set, so the UI starts on that host.
    StartupUi(resourceRoot, {}, theme, language);
  };
  hooks.loadCommonConfig = [] { return LoadCommonConfigInto(LauncherContext::Instance()); };
  hooks.reloadSkinAndLanguage = [] { ReloadSkinAndLanguage(std::wstring(), {}); };
  hooks.currentLanguage = [] { return CurrentLanguage(); };
  hooks.setCurrentLanguage = [](const std::wstring& language) { SetCurrentLanguage(language); };
  hooks.setCurrentChannel = [](const std::string& channel) { SetCurrentChannel(channel); };
  hooks.setImageLanguage = [](const std::string& language) { SetImageLanguage(language); };
  hooks.shutdownUi = [] { ShutdownUi(); };
  hooks.startBrowser = [] { return StartBrowser(GetModuleDirectory()); };
  hooks.shutdownBrowser = [] { ShutdownBrowser(); };
}
