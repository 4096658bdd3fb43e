// Connects the launcher's UI kit extensions to the launcher core at
// start-up: the core's hooks for the skin archive, the UI start-up and
// shutdown, the skin reload, the channel configuration and the UI language,
// channel and image language, and the browser engine's start and end are
// pointed at this folder's code.
//
//   // process entry, once, before any thread starts:
//   InstallUiHooks();
//
// The core then opens the skin archive and starts the UI on thread 0,
// loads the channel configuration into the launcher context (titles, link
// URLs, link buttons) and the string table's overrides, reloads the skin
// after a language switch or a skin update, and shuts the UI down.
//
// Thread rules: call before the launcher's threads start.
#pragma once

class LauncherContext;

void InstallUiHooks();

// The body of the loadCommonConfig hook: the channel configuration for the
// context's language into its titles, link URLs and link buttons (replaced
// as a whole) and into the string table's overrides. False, the context
// unchanged and the overrides empty, when no configuration could be read.
// Runs on thread 0.
bool LoadCommonConfigInto(LauncherContext& context);
