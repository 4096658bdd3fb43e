// The launcher's normal start, after the command line has been read and the
// process options set: the single-instance rule, the browser engine, then
// thread 0's whole run (MainThread on the process's first thread) until the
// main window's exit or SIGINT/SIGTERM, which take the same way out.
//
//   SetCommandLineOptions(line.options);
//   return RunNormalStart();
//
// Thread rules: the process's first thread, before any other thread of the
// launcher exists (the termination signals are blocked for every thread
// started afterwards).
#pragma once

// Returns the process's exit code: 0 on every path.
int RunNormalStart();
