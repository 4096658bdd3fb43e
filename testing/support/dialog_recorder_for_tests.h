// Test support for the states that ask the player: the dialog hooks of the
// process replaced by a recorder that keeps every message box request
// (instead of showing it) and answers a text id from a table of its own.
// The test answers a recorded box on thread 0, as the box would.
//
//   DialogRecorderForTests dialogs({{"STRING_ERROR_UPDATE", L"Update error."}});
//   EngineDriverForTests engine;                 // after the recorder
//   engine.SetState(std::make_unique<ExceptionState>(failure));
//   engine.AllMessages();                        // thread 0 has run the request
//   ASSERT_EQ(dialogs.Requests().size(), 1u);
//   dialogs.Answer(0, 1);                        // the yes button
//
// Thread rules: made before the threads start and freed after they end;
// the hooks run on thread 0, the rest on the test's thread. Header-only so
// that it never becomes part of a product library.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "platform/base/thread_registry.h"
#include "platform/base/waitable_event.h"

class DialogRecorderForTests {
 public:
  explicit DialogRecorderForTests(std::map<std::string, std::wstring> texts = {}) : saved_(GetDialogRequestHooks()) {
    DialogRequestHooks& hooks = GetDialogRequestHooks();
    hooks.showMsgBox = [this](const MsgBoxDetailRequest& request) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      return true;
    };
    hooks.text = [texts = std::move(texts)](const std::string& id) {
      auto it = texts.find(id);
      return it != texts.end() ? it->second : std::wstring();
    };
  }
  ~DialogRecorderForTests() { GetDialogRequestHooks() = saved_; }
  DialogRecorderForTests(const DialogRecorderForTests&) = delete;
  DialogRecorderForTests& operator=(const DialogRecorderForTests&) = delete;

  // The requests thread 0 has taken so far.
  std::vector<MsgBoxDetailRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // Hands `answer` to the callback of request `index` on thread 0 and waits
  // for it to return. A request without a callback is a test failure.
  void Answer(size_t index, int answer) {
    std::function<void(int)> callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ASSERT_LT(index, requests_.size());
      callback = requests_[index].callback;
    }
    ASSERT_TRUE(callback);
    nbase::WaitableEvent done;
    ASSERT_TRUE(nbase::ThreadRegistry::PostTask(kMainThreadId, [&] {
      callback(answer);
      done.Signal();
    }));
    done.Wait();
  }

 private:
  const DialogRequestHooks saved_;
  mutable std::mutex mutex_;
  std::vector<MsgBoxDetailRequest> requests_;
};
