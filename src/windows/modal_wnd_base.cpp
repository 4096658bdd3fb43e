#include "windows/modal_wnd_base.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"

namespace {

// The runner's dialogs, thread 0 only.
std::vector<std::unique_ptr<ModalWndBase>>& Running() {
  static std::vector<std::unique_ptr<ModalWndBase>> running;
  return running;
}

void Release(ModalWndBase* dialog) {
  std::vector<std::unique_ptr<ModalWndBase>>& running = Running();
  auto it = std::find_if(running.begin(), running.end(),
                         [dialog](const std::unique_ptr<ModalWndBase>& held) { return held.get() == dialog; });
  if (it == running.end()) return;
  std::unique_ptr<ModalWndBase> ended = std::move(*it);
  running.erase(it);
  // The dialog called us from its own code: it dies in a later task. With
  // no loop left (the end of thread 0) it dies here, after that code.
  auto holder = std::make_shared<std::unique_ptr<ModalWndBase>>(std::move(ended));
  if (!nbase::ThreadRegistry::PostTask(kMainThreadId, [holder] { holder->reset(); })) {
    running.push_back(std::move(*holder));
  }
}

}  // namespace

void RunModalAsync(std::unique_ptr<ModalWndBase> dialog) {
  NBASE_CHECK_THREAD(0);
  if (!dialog) return;
  ModalWndBase* raw = dialog.get();
  Running().push_back(std::move(dialog));
  auto ended = std::make_shared<bool>(false);
  raw->SyncShowModal([raw, ended] {
    if (*ended) return;
    *ended = true;
    Release(raw);
  });
}

size_t RunningModalDialogs() {
  NBASE_CHECK_THREAD(0);
  return Running().size();
}
