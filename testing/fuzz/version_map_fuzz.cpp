// Version maps arrive from content servers: parsing any bytes must end in a
// map or an error text, never a crash, and a parsed map must diff cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/version_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VersionMap remote;
  std::string error;
  if (!ParseVersionMap(text, &remote, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (const auto& [key, entry] : remote) {
    if (key != "version" && (!IsSafeRelativePath(key) || entry.size < 0 || entry.md5.size() != 32)) {
      __builtin_trap();
    }
  }
  const VersionMap local = {{"a", {"0cc175b9c0f1b6a831c399e269772661", 1}},
                            {"version", {"1_0_0", 0}}};
  VersionMap fetch;
  std::vector<std::string> obsolete;
  DiffVersionMaps(local, remote, &fetch, &obsolete);
  DiffVersionMaps(remote, local, &fetch, &obsolete);
  GetMapVersion(remote);
  return 0;
}
