/*
 * Runs posted tasks from two stores guarded by mu_: ready_, first in first out, and delayed_,
 * which TakeDue drains into ready_ as times pass. The run methods take one task at a time and call
 * it with the lock released, so a task may post more or call Quit. quit_ is never reset:
 * afterwards posts are dropped and no task is handed out.
 */
#include "platform/ui/host/headless_loop.h"

#include <algorithm>
#include <thread>

#include "platform/base/thread_registry.h"

namespace ui {

void HeadlessLoop::PostTask(nbase::Task task) {
  if (!task) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (quit_) return;
  ready_.push_back(std::move(task));
}

void HeadlessLoop::PostDelayedTask(nbase::Task task, int64_t delayUs) {
  if (!task) return;
  if (delayUs <= 0) {
    PostTask(std::move(task));
    return;
  }
  // Locked only now, because PostTask above takes mu_ itself and a std::mutex must not be locked
  // twice by one thread.
  std::lock_guard<std::mutex> lock(mu_);
  if (quit_) return;
  delayed_.push_back(Delayed{Clock::now() + std::chrono::microseconds(delayUs), seq_++, std::move(task)});
}

std::optional<nbase::Task> HeadlessLoop::TakeDue(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  if (quit_) return std::nullopt;
  // Delayed tasks that fell due join the ready queue in their order.
  auto due = std::stable_partition(delayed_.begin(), delayed_.end(), [now](const Delayed& d) { return d.at > now; });
  // Earliest first, equal times in posting order. With A already ready, B due at 5 ms and C at 3
  // ms, a call at 6 ms queues A, C, B.
  std::sort(due, delayed_.end(), [](const Delayed& a, const Delayed& b) {
    return a.at != b.at ? a.at < b.at : a.seq < b.seq;
  });
  for (auto it = due; it != delayed_.end(); ++it) ready_.push_back(std::move(it->task));
  delayed_.erase(due, delayed_.end());
  if (ready_.empty()) return std::nullopt;
  nbase::Task t = std::move(ready_.front());
  ready_.pop_front();
  return t;
}

std::optional<HeadlessLoop::Clock::time_point> HeadlessLoop::NextDueTime() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!ready_.empty()) return Clock::now();
  std::optional<Clock::time_point> next;
  for (const Delayed& d : delayed_) {
    if (!next || d.at < *next) next = d.at;
  }
  return next;
}

void HeadlessLoop::Run() {
  for (;;) {
    {
      // TakeDue returns nothing both after Quit and when no task is due, so quitting is checked
      // apart.
      std::lock_guard<std::mutex> lock(mu_);
      if (quit_) break;
    }
    if (std::optional<nbase::Task> t = TakeDue(Clock::now())) {
      (*t)();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> lock(mu_);
  ready_.clear();
  delayed_.clear();
}

void HeadlessLoop::Quit() {
  std::lock_guard<std::mutex> lock(mu_);
  quit_ = true;
}

int HeadlessLoop::RunUntilIdle() {
  int count = 0;
  while (std::optional<nbase::Task> t = TakeDue(Clock::now())) {
    (*t)();
    ++count;
  }
  return count;
}

void HeadlessLoop::RunFor(int ms) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Clock::time_point now = Clock::now();
    if (std::optional<nbase::Task> t = TakeDue(now)) {
      (*t)();
      continue;
    }
    if (now >= end) break;
    std::optional<Clock::time_point> next = NextDueTime();
    // Sleeps to the next due time or the end, whichever is earlier: with 300 ms to run and a timer
    // at 120, it wakes at 120 and then at 300.
    Clock::time_point wake = next ? std::min(*next, end) : end;
    std::this_thread::sleep_until(wake);
  }
}

HeadlessLoop::ScopedThread0::ScopedThread0(std::shared_ptr<HeadlessLoop> loop) : current_(loop) {
  nbase::ThreadRegistry::RegisterThread(0);
}

// Unregisters the thread first; current_ is destroyed after this body.
HeadlessLoop::ScopedThread0::~ScopedThread0() { nbase::ThreadRegistry::UnregisterThread(); }

}  // namespace ui
