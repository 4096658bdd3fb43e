// What the states make of a blocking request's answer (the download
// manager's memory callback, routed to State::OnRequestDone): the reply bytes
// as text, and the record of a request that failed on every server.
//
//   void MyState::OnRequestDone(int32_t code, std::string url, const uint8_t* data,
//                               int32_t size, std::string message) {
//     result = -1;
//     if (TakeRequestFailure(code, url, message, this)) return;
//     const std::string answer = ReplyText(data, size);
//     ...
//   }
//
// Thread rules: no state of its own; it runs on the thread of the state it
// is handed (thread 1).
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"

// The reply as text; "" without data.
std::string ReplyText(const uint8_t* data, int32_t size);

// For a code below 0: the state's error code := code, error text :=
// "Request Failed:" and the message, error detail := the URL; true. False,
// touching nothing, otherwise.
bool TakeRequestFailure(int32_t code, const std::string& url, const std::string& message, State* state);
