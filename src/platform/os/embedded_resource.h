// Files built into the program at build time (the launcher's fonts), found
// by a type and a number as a Windows program finds its resources.
//
//   std::span<const uint8_t> bytes = os::FindEmbeddedResource("FONTS", 143);
//   if (bytes.empty()) ... not built in ...
//
// The table is made at build time by cmake/embed_resources.py (the
// library launcher_resources, see cmake/launcher_resources.cmake); a program
// that calls this links that library. The bytes live in the program's
// read-only data: pages are read from disk only when the bytes are used.
//
// Thread rules: no state; callable from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace os {

// The resource's bytes; empty when the program has none of that type and
// number.
std::span<const uint8_t> FindEmbeddedResource(std::string_view type, int id);

}  // namespace os
