#include "platform/ui/host/glib_message_loop.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace ui {

namespace {

// Longer delays are cut to this (about 35 years), so the due time cannot
// overflow the clock.
constexpr int64_t kMaxDelayUs = int64_t{1} << 50;

}  // namespace

struct GlibMessageLoop::SourceWithLoop {
  GSource source;  // first: GLib allocates and frees the whole struct
  GlibMessageLoop* loop;
};

GlibMessageLoop::GlibMessageLoop() {
  static GSourceFuncs funcs = {&GlibMessageLoop::Prepare, &GlibMessageLoop::Check, &GlibMessageLoop::Dispatch,
                               nullptr, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(SourceWithLoop));
  reinterpret_cast<SourceWithLoop*>(source_)->loop = this;
  g_source_set_name(source_, "nbase tasks");
  // Window messages are handled before painting, as posted tasks are.
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  // A task that spins a nested loop (a modal dialog) keeps tasks running.
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, nullptr);
}

GlibMessageLoop::~GlibMessageLoop() {
  if (!g_source_is_destroyed(source_)) g_source_destroy(source_);
  g_source_unref(source_);
}

void GlibMessageLoop::PostTask(nbase::Task task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quit_) return;  // `task` is discarded after the lock is released
    ready_.push_back(std::move(task));
  }
  // The default context lives as long as the process, so waking it after
  // the lock is released is safe even if the loop ends meanwhile.
  g_main_context_wakeup(nullptr);
}

void GlibMessageLoop::PostDelayedTask(nbase::Task task, int64_t delayUs) {
  if (delayUs <= 0) {
    PostTask(std::move(task));
    return;
  }
  if (!task) return;
  const auto delay = std::chrono::microseconds(std::min(delayUs, kMaxDelayUs));
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quit_) return;
    // The due time is taken under the lock, so equal delays keep posting
    // order across threads.
    delayed_.push_back(Delayed{Clock::now() + delay, seq_++, std::move(task)});
    std::push_heap(delayed_.begin(), delayed_.end(), FallsDueLater{});
  }
  g_main_context_wakeup(nullptr);
}

void GlibMessageLoop::Run() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    runLevel_ = static_cast<int>(gtk_main_level()) + 1;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (quit_) break;
    }
    // Returns after our gtk_main_quit, or after a stray one from other code
    // (then we go on until Quit).
    gtk_main();
  }
  // GLib calls the source no more, also if the last owner of the loop lets
  // it go on another thread.
  g_source_destroy(source_);
  // Discard what is left here, on the loop's thread, outside the lock: the
  // tasks' destructors may post (and are then discarded themselves).
  std::deque<nbase::Task> ready;
  std::vector<Delayed> delayed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    runLevel_ = 0;
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
}

void GlibMessageLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  g_main_context_wakeup(nullptr);
}

bool GlibMessageLoop::QuitDueHere() const {
  return quit_ && !quitSent_ && runLevel_ > 0 && static_cast<int>(gtk_main_level()) == runLevel_;
}

bool GlibMessageLoop::HasWork(int* timeoutMs) {
  *timeoutMs = -1;
  std::lock_guard<std::mutex> lock(mu_);
  if (quit_) return QuitDueHere();
  if (!ready_.empty()) return true;
  if (delayed_.empty()) return false;
  const auto wait = delayed_.front().at - Clock::now();
  if (wait <= Clock::duration::zero()) return true;
  // Rounded up, so GLib never wakes us before the task is due.
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count() + 1;
  *timeoutMs = static_cast<int>(std::min<int64_t>((us + 999) / 1000, INT_MAX));
  return false;
}

void GlibMessageLoop::MoveDueLocked(Clock::time_point now) {
  while (!delayed_.empty() && delayed_.front().at <= now) {
    std::pop_heap(delayed_.begin(), delayed_.end(), FallsDueLater{});
    ready_.push_back(std::move(delayed_.back().task));
    delayed_.pop_back();
  }
}

void GlibMessageLoop::DoWork() {
  size_t budget = 0;
  bool quitNow = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quit_) {
      if (!QuitDueHere()) return;
      quitSent_ = quitNow = true;
    } else {
      // Only what is due now, so tasks that post tasks let window events
      // in between.
      MoveDueLocked(Clock::now());
      budget = ready_.size();
    }
  }
  if (quitNow) {
    // The gtk_main of Run returns after this dispatch.
    gtk_main_quit();
    return;
  }
  for (size_t i = 0; i < budget; ++i) {
    nbase::Task task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Quit stops the batch; a nested loop may have run the rest.
      if (quit_ || ready_.empty()) return;
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    task();
    task = nullptr;  // what the task holds is released outside the lock
  }
}

int GlibMessageLoop::Prepare(GSource* source, int* timeoutMs) {
  return reinterpret_cast<SourceWithLoop*>(source)->loop->HasWork(timeoutMs) ? TRUE : FALSE;
}

int GlibMessageLoop::Check(GSource* source) {
  int timeoutMs = -1;
  return reinterpret_cast<SourceWithLoop*>(source)->loop->HasWork(&timeoutMs) ? TRUE : FALSE;
}

int GlibMessageLoop::Dispatch(GSource* source, int (* /*callback*/)(void*), void* /*userData*/) {
  reinterpret_cast<SourceWithLoop*>(source)->loop->DoWork();
  return G_SOURCE_CONTINUE;
}

}  // namespace ui
