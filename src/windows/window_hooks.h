// Connects the launcher's windows to the layers below them at start-up: the
// core's hook that creates the main window and the dialog seam that shows
// the message and options boxes the engine asks for are pointed at this
// folder's forms.
//
//   // process entry, once, before any thread starts:
//   InstallWindowHooks();
//
// Thread rules: call before the launcher's threads start.
#pragma once

void InstallWindowHooks();
