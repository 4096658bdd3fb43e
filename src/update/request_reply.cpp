/*
 * Copies reply bytes into a string bounded by their size, embedded zeros included, and stores a
 * failed request's details in the state that made it.
 */
#include "update/request_reply.h"

std::string ReplyText(const uint8_t* data, int32_t size) {
  if (data == nullptr || size <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

bool TakeRequestFailure(int32_t code, const std::string& url, const std::string& message, State* state) {
  if (code >= 0) return false;
  state->errorCode = code;
  state->errorText = "Request Failed:" + message;
  state->errorDetail = url;
  return true;
}
