#include "net/report_sender.h"

#include <exception>
#include <utility>

ReportSender::ReportSender(const std::atomic<bool>* enabled) : enabled_(enabled) {}

ReportSender::~ReportSender() { Stop(); }

bool ReportSender::Send(BlockingRequest::Options request, Answer answer) {
  if (!enabled_->load()) return false;
  request.enabled = enabled_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || waiting_.size() >= kMaxWaiting) return false;
    try {
      // The thread waits for this lock before it looks at the queue.
      if (!thread_.joinable()) thread_ = std::thread(&ReportSender::Run, this);
      waiting_.emplace_back(std::move(request), std::move(answer));
    } catch (const std::exception&) {
      // No thread or no memory: the report is lost, like one that fails.
      return false;
    }
  }
  wake_.notify_one();
  return true;
}

size_t ReportSender::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

void ReportSender::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    waiting_.clear();
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void ReportSender::Run() {
  for (;;) {
    BlockingRequest::Options request;
    Answer answer;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      if (!enabled_->load()) {
        // Disabled meanwhile: what waits is dropped, not sent later.
        waiting_.clear();
        continue;
      }
      request = std::move(waiting_.front().first);
      answer = std::move(waiting_.front().second);
      waiting_.pop_front();
    }
    // A fresh handle per request; a report's outcome is not looked at.
    BlockingRequest::Result result = BlockingRequest().Perform(request);
    if (answer && enabled_->load()) {
      try {
        answer(std::move(result));
      } catch (const std::exception&) {
        // An answer that cannot be handed on is lost, like a failed lookup.
      }
    }
  }
}
