// The launcher's end after its main window closed: thread 0's loop ends
// once no browser view is open any more, so the browser engine is never
// shut down under a view that is still closing; a view that does not close
// within the bound does not keep the launcher alive.
//
//   SetOpenBrowserCounter([] { return BrowserViewCount(); });  // the browser layer, at its start
//   QuitWhenBrowsersClosed(std::chrono::milliseconds(2000));    // MainForm::OnClose
//
// Without a counter (no browser engine) nothing is open and the loop ends
// after the task that asks.
//
// Thread rules: SetOpenBrowserCounter before the launcher's threads start
// (the window hooks, at the process entry); QuitWhenBrowsersClosed: Runs on
// thread 0.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

// Installs what counts the open browser views (empty: none).
void SetOpenBrowserCounter(std::function<size_t()> counter);

// Quits thread 0's loop once the counter gives 0, checking every 20 ms,
// and at the latest after `bound`.
void QuitWhenBrowsersClosed(std::chrono::milliseconds bound);
