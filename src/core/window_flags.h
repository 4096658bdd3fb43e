// The flags the windows act on: this start's first-run facts, a language
// change waiting for the main window, an update error on screen, and the
// message boxes asked for through ShowMsgBox. One record in the launcher
// context.
//
//   WindowFlags& flags = context.windowFlags;
//   flags.errorShown = true;                   // the error state, thread 1
//   if (!flags.errorShown && !flags.msgBoxOpen) StartAutomaticUpdate();  // thread 0
//   flags.NoteMsgBoxAsked();                    // ShowMsgBox, any thread
//
// Thread rules: every flag is atomic and may be read on any thread; no
// ordering between two flags is relied on. msgBoxOpen and msgBoxShown are
// written only by the Note functions, which keep their count under the
// record's own lock.
#pragma once

#include <atomic>
#include <mutex>

class WindowFlags {
 public:
  WindowFlags() = default;
  WindowFlags(const WindowFlags&) = delete;
  WindowFlags& operator=(const WindowFlags&) = delete;

  // "EnvConfig.json" was missing or unreadable at this start.
  std::atomic<bool> firstRun{false};
  // In a first run, the close options are still to be offered once.
  std::atomic<bool> firstCloseOptionsPending{false};
  // The settings changed the language; the main window acts on it at
  // kMsgWindowListChanged.
  std::atomic<bool> languageChanged{false};
  // An update error is shown.
  std::atomic<bool> errorShown{false};
  // A message box asked for through ShowMsgBox is open: set from the ask
  // until every box so asked has closed or turned out unshowable (the
  // first of two boxes to close leaves it set for the second).
  std::atomic<bool> msgBoxOpen{false};
  // A message box asked for through ShowMsgBox was shown since start, or is
  // on its way to the screen; once one was shown it stays set.
  std::atomic<bool> msgBoxShown{false};

  // The count behind msgBoxOpen and msgBoxShown: ShowMsgBox notes the ask
  // (any thread), the box notes that it is on screen and that it closed, and
  // a request that cannot be shown notes that it is gone (either thread).
  void NoteMsgBoxAsked();
  // Runs on thread 0.
  void NoteMsgBoxShown();
  void NoteMsgBoxGone();

  // Every field back to its value at construction.
  void Reset();

 private:
  // Guards the two below; the flags follow them under it.
  std::mutex msgBoxMutex_;
  int msgBoxesAsked_ = 0;         // asked through ShowMsgBox, not yet gone
  bool msgBoxEverShown_ = false;  // one of them reached the screen
};
