// The state where a failed game-mode run stops: it shows the failure in the
// update error box with a retry button, and stays until something replaces
// it (the retry, the start button, a second launcher). ShowUpdateError,
// the box itself, also serves the background pre-download when it fails.
//
//   StateFailure failure;
//   failure.errorCode = -3;
//   failure.errorText = "Download Failed:";
//   context.SetState(std::make_unique<ExceptionState>(failure));
//   // OnEnter: kMsgRefresh (0, 0), errorShown, the box (CANCEL / Retry), the report
//
// The box is posted before the report is handed over, so a tracking
// endpoint that does not answer never keeps the player from seeing it. A
// retry answered after this state was replaced does nothing.
//
// Thread rules: Runs on thread 1, like every state (made, entered and freed
// there), and so does ShowUpdateError. The box and its answer run on thread 0;
// the retry moves back to thread 1 before it looks at the current state.
#pragma once

#include <functional>
#include <string>

#include "core/state.h"
#include "update/state_factories.h"

class ExceptionState : public State {
 public:
  explicit ExceptionState(StateFailure failure);

  StateId GetId() const override { return kExceptionStateId; }
  void OnEnter(State* previous) override;
  void OnTick() override {}
  void OnExit(State* /*next*/) override {}

 private:
  const bool showDialog_;
};

// Shows the update error box for `failed`'s code and texts (title
// STRING_ERROR_NOTICE, the buttons by their text ids, `callback` on
// thread 0 with 1 for the yes button), sets the context's errorShown, then
// sends the "exception" launcher-step report with the composed error. Runs
// on thread 1 and returns at once.
void ShowUpdateError(const State& failed, const std::wstring& noButtonId, const std::wstring& yesButtonId,
                     std::function<void(int answer)> callback);
