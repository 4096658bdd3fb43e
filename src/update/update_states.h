// Makes the update states known to the engine: fills every state factory
// (state_factories.h) and the core's prepare-state and pre-download-state
// hooks with the state classes of this folder.
//
//   // process entry, before the threads start:
//   InstallUpdateStates();
//
// Thread rules: before the launcher's threads start (or in a test before it
// ticks a state); the factories are read on thread 1 only.
#pragma once

void InstallUpdateStates();
