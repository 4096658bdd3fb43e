// Test support for the apply step: version-map entries of given bytes and
// the patch container that turns one content into another.
//
//   table["a.bin"] = EntryOf("new");
//   WriteFileForTest("update/a.bin.patch", PatchContainerFor("old", "new"));
//
// Header-only; used from the test's own thread.
#pragma once

#include <algorithm>
#include <string>

#include "core/version_map.h"
#include "testing/support/patch_builder_for_tests.h"
#include "util/md5.h"

inline std::string Md5OfForTest(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Finalize();
  return md5.HexDigest();
}

inline VersionFileEntry EntryOf(const std::string& bytes) {
  return VersionFileEntry{Md5OfForTest(bytes), static_cast<int32_t>(bytes.size())};
}

// One triple: the common length as a diff, the rest of `fresh` as extra.
inline std::string PatchContainerFor(const std::string& old, const std::string& fresh) {
  const size_t common = std::min(old.size(), fresh.size());
  std::string diff(common, '\0');
  for (size_t i = 0; i < common; ++i) diff[i] = static_cast<char>(fresh[i] - old[i]);
  const std::string patch =
      BuildPatch({{static_cast<int64_t>(common), static_cast<int64_t>(fresh.size() - common), 0}}, diff,
                 fresh.substr(common), static_cast<int64_t>(fresh.size()));
  return PackContainer(patch);
}
