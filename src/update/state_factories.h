// The states an update state switches to, made through one table so that a
// state does not need the headers of the states after it, and so that a test
// of one state can see which state it switched to without running that one.
//
//   // update_states.cpp, installed at process start:
//   GetStateFactories().checkVersion = [](UpdateMode m) { return std::make_unique<CheckVersionState>(m); };
//
//   // in a state's OnTick:
//   SwitchToState(GetStateFactories().checkVersion, mode);
//   SwitchToFailureState(*this);   // ExceptionState in game mode, EnterGameState in launcher mode
//
// An empty factory makes no state: the switch is skipped and the current
// state stays (its later ticks decide again). InstallUpdateStates fills every
// factory whose state is built; tests install their own.
//
// Thread rules: installed before the launcher's threads start (or by a test
// before it ticks a state) and read on thread 1 only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/state.h"

// What an ExceptionState is made from: the failing state's code and texts.
struct StateFailure {
  int32_t errorCode = 0;
  std::string errorText;
  std::string errorDetail;
  std::string thirdText;
  // The error dialog is shown when the exception state is entered.
  bool showDialog = true;
};

struct StateFactories {
  using ModeFactory = std::function<std::unique_ptr<State>(UpdateMode mode)>;

  ModeFactory prepare;        // PrepareState
  ModeFactory requestRemote;  // RequestRemoteState
  ModeFactory checkVersion;   // CheckVersionState
  ModeFactory requestPatch;   // RequestPatchState
  ModeFactory downloadFiles;  // DownloadFilesState
  ModeFactory applyUpdate;    // ApplyUpdateState
  // EnterGameState and ExceptionState are always game mode.
  std::function<std::unique_ptr<State>()> enterGame;
  std::function<std::unique_ptr<State>(StateFailure failure)> exception;
};

// The process's one table.
StateFactories& GetStateFactories();

// LauncherContext::Instance().SetState with the state `factory` makes for
// `mode`; nothing when the factory is empty. True when a state was handed
// over. Runs on thread 1.
bool SwitchToState(const StateFactories::ModeFactory& factory, UpdateMode mode);

// The failure road of a state: in game mode an ExceptionState with the
// state's error code, error text, error detail and third text and the dialog
// shown; in launcher mode an EnterGameState, so a failed launcher check never
// keeps the player from the game. `thirdText` false hands an empty third text
// (the states whose failure carries none). Runs on thread 1; `failed` is not
// touched after the switch.
bool SwitchToFailureState(const State& failed, bool withThirdText = true);

// True when the context's current state is the one that made `runToken`
// (State::runToken). Runs on thread 1.
bool IsCurrentRun(uint64_t runToken);
