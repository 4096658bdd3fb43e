// The system's folder browser: GTK's folder chooser (GtkFileChooserNative
// in select-folder mode, which goes through the desktop portal where there
// is one and is GTK's own dialog otherwise), modal to a kit window and run
// on thread 0's loop without blocking it.
//
//   ui::ChooseFolder(form, L"Select Directory", [](std::optional<std::string> folder) {
//     if (folder) Use(*folder);        // thread 0, a later task
//   });
//
// What it promises:
// - `done` runs exactly once, on thread 0, never inside ChooseFolder: with
//   the absolute path of the folder chosen (UTF-8), or none when the
//   player cancelled, the chooser could not be shown (no GTK host for the
//   owner: headless windows, no display), the owner's window went away
//   while it was open (the chooser then closes), or the folder's name is
//   not UTF-8 text.
// - While the chooser is open thread 0 keeps running its tasks, timers and
//   the other windows' painting; the chooser holds the input of the
//   launcher's windows (GTK's modal grab).
//
// Thread rules: Runs on thread 0, the thread that runs GTK.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {

class Window;

void ChooseFolder(Window* owner, const std::wstring& title, std::function<void(std::optional<std::string>)> done);

}  // namespace ui
