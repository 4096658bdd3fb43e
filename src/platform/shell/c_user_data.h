// Handing an object we own to a C library as its callback's user data, and
// taking it back: the one place where ownership crosses into GLib's
// callbacks and returns.
//
//   g_idle_add_full(G_PRIORITY_DEFAULT, &OnIdle, shell::ToUserData(std::make_unique<Job>()),
//                   &shell::DeleteUserData<Job>);
//   // in OnIdle: Job& job = *static_cast<Job*>(data);
//
// Thread rules: none of their own.
#pragma once

#include <memory>

namespace shell {

template <typename T>
void* ToUserData(std::unique_ptr<T> object) {
  return object.release();
}

template <typename T>
std::unique_ptr<T> TakeUserData(void* data) {
  return std::unique_ptr<T>(static_cast<T*>(data));
}

// A destroy notification for ToUserData's result.
template <typename T>
void DeleteUserData(void* data) {
  TakeUserData<T>(data);
}

}  // namespace shell
