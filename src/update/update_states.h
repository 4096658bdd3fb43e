// Makes the update states known to the engine: fills the state factories
// (state_factories.h) and the core's prepare-state hook with the state
// classes this folder builds. The factories of states not built here stay
// empty, so a switch to one of them is skipped.
//
//   // process entry, before the threads start:
//   InstallUpdateStates();
//
// Thread rules: before the launcher's threads start (or in a test before it
// ticks a state); the factories are read on thread 1 only.
#pragma once

void InstallUpdateStates();
