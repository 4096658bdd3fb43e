// Weak binding: a base class whose ToWeakCallback wraps a callable so that
// the wrapper does nothing once the object is destroyed. Posted tasks and
// event handlers bound to an object that may die are bound this way.
//
//   class Page : public nbase::SupportWeakCallback { void Refresh(); };
//   nbase::ThreadRegistry::PostTask(0, page->ToWeakCallback([page] { page->Refresh(); }));
//   // After `page` is destroyed the posted task runs and does nothing.
//
// A wrapper whose owner is gone returns a value-initialised result (nothing
// for void). Copying an object gives the copy its own, fresh binding; the
// callbacks of the original stay bound to the original.
//
// Threads: the wrappers may be copied, passed and destroyed on any thread,
// and a wrapper whose owner is gone may run on any thread. The owner must be
// destroyed on the thread that runs its weak callbacks, or only after that
// thread has stopped running them (as a FrameworkThread is destroyed after
// StopFrameworkThread): the check and the call are not atomic against a
// destruction on another thread.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace nbase {

class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  SupportWeakCallback(const SupportWeakCallback&) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  template <typename F>
  auto ToWeakCallback(F callback) const {
    return [alive = std::weak_ptr<const Flag>(flag_), callback = std::move(callback)](
               auto&&... args) mutable -> std::invoke_result_t<F&, decltype(args)...> {
      using Result = std::invoke_result_t<F&, decltype(args)...>;
      if (alive.expired()) {
        if constexpr (std::is_void_v<Result>) {
          return;
        } else {
          return Result{};
        }
      }
      return std::invoke(callback, std::forward<decltype(args)>(args)...);
    };
  }

 private:
  struct Flag {};
  // Lives exactly as long as this object; the wrappers watch it.
  std::shared_ptr<const Flag> flag_ = std::make_shared<const Flag>();
};

}  // namespace nbase
