// The base of the update states: one step of an update (asking the
// directory service, comparing versions, downloading, applying, starting the
// game, showing an error, the background pre-download). The launcher
// context owns the current state and the pre-download state; the engine
// tick calls OnTick of both every 2 ms, and the download manager's answers
// reach a state through its callback operations.
//
//   class WaitState : public State {
//    public:
//     explicit WaitState(UpdateMode mode) : State(mode) {}
//     StateId GetId() const override { return kPrepareStateId; }
//     void OnEnter(State* previous) override { result = 0; Ask(); }
//     void OnTick() override {
//       if (result > 0) LauncherContext::Instance().SetState(std::make_unique<NextState>(mode));
//     }
//     void OnExit(State* next) override {}
//   };
//
// What a state may rely on: `mode` never changes after construction; the
// context frees a state only after the OnTick or callback it is running has
// returned, so a state that switches to another from inside one of them may
// still touch its own members afterwards (though it should not need to).
// Anything a later callback needs is copied into that callback.
//
// A state reaches the launcher context through LauncherContext::Instance;
// the context's header knows a state only by its forward declaration and
// its ids (core/state_id.h), so neither header includes the other.
//
// Thread rules: Runs on thread 1: a state is entered, ticked, called back,
// exited and freed there only (the engine tick, the callback adapters and
// the context's slot functions check it). It may be made on another thread
// and handed over in a posted task. Other threads never touch a state directly; they
// read its id and mode through the context, under the context's state lock.
// GetId must therefore be safe to call from another thread: it returns a
// constant.
#pragma once

#include <cstdint>
#include <string>

#include "core/state_id.h"

class State {
 public:
  // Mode game. Making a state changes nothing of the context: the error
  // flag is cleared when a state becomes current (LauncherContext::SetState).
  State();
  explicit State(UpdateMode mode);
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  virtual ~State();

  virtual StateId GetId() const;
  // `previous` is the state this one replaces (null when none); it is still
  // alive during the call and freed afterwards.
  virtual void OnEnter(State* previous) = 0;
  virtual void OnTick() = 0;
  // `next` is the state that replaces this one, null when none does.
  virtual void OnExit(State* next) = 0;

  // The download manager's answers, routed here by the state's id (the base
  // versions do nothing). The texts are the callee's own copies; `data` of
  // OnRequestDone stays the download manager's and is valid only during
  // the call.
  virtual void OnFileDownloaded(int32_t code, std::string fileName, std::string message);
  virtual void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                             std::string message);
  virtual void OnCheckDone(int32_t code, std::string url, bool found, std::string message);
  // A speed sample in bytes per second.
  virtual void OnProgress(double speed);

  // True while the state is downloading files in the background (the
  // pre-download state's file step); a game or launcher run that starts
  // meanwhile stops those transfers first. False in the base.
  virtual bool IsDownloadingFiles() const;

  // The request name of `fileName` in the patch folder of this state's mode:
  // "patchs/", the version folder, "/" and the name. The folder is the local
  // game version (game mode) or the launcher version with every "." made
  // "_" (launcher mode: 1.2.3 gives 1_2_3); an empty version leaves it
  // empty. The version texts come from version maps the servers sent, so
  // the result is "" when the folder is not one plain path segment or the
  // name is not a safe relative path (IsSafeRelativePath): such a name is
  // never asked for. Not percent-encoded (DownloadFile encodes its names).
  std::string BuildPatchUrl(const std::string& fileName) const;

  // 1 game, 0 launcher; fixed at construction.
  const UpdateMode mode;
  // Unique for every state the process makes. A continuation that may arrive
  // after its state was replaced (a dialog answer, a skin reload) carries the
  // token and does nothing unless a state with that token is still current.
  const uint64_t runToken;
  // 0 pending, above 0 the work succeeded, below 0 it failed.
  int32_t result = 0;
  // A download-manager result code or an error number of a failed callback.
  int32_t errorCode = 0;
  // Technical detail for the error dialog (UTF-8): a fixed English prefix and
  // the download manager's message, the detail, and the text shown below it.
  std::string errorText;
  std::string errorDetail;
  std::string thirdText;
};

// The version folder of the patches: the local game version in game mode,
// the launcher version with every "." made "_" in launcher mode.
std::string PatchFolderName(UpdateMode mode, const std::string& localGameVersion,
                            const std::string& launcherVersion);
