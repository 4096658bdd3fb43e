#include "core/state.h"

#include <atomic>

#include "core/launcher_context.h"

namespace {

uint64_t NextRunToken() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

State::State() : State(kGameUpdateMode) {}

State::State(UpdateMode mode) : mode(mode), runToken(NextRunToken()) { LauncherContext::Instance().errorShown = false; }

State::~State() = default;

StateId State::GetId() const { return kBaseStateId; }

void State::OnFileDownloaded(int32_t, std::string, std::string) {}

void State::OnRequestDone(int32_t, std::string, const uint8_t*, int32_t, std::string) {}

void State::OnCheckDone(int32_t, std::string, bool, std::string) {}

void State::OnProgress(double) {}
