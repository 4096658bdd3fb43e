/*
 * Turns a table's enumerator into its printable name and applies whole-set operations by walking
 * the array of maps.
 */
#include "core/version_tables.h"

namespace {

// Indexed by the enumerator's value, so the order must follow VersionTable: kGamePatch is 4 and
// picks "_game_patch_version_".
constexpr const char* kVersionTableNames[kVersionTableCount] = {
    "_launcher_patch_version_",    "_local_launcher_version_",     "_remote_launcher_version_",
    "_update_launcher_version_",   "_game_patch_version_",         "_local_game_version_",
    "_remote_game_version_",       "_update_game_version_",        "_predownload_patch_version_",
    "_local_predownload_version_", "_remote_predownload_version_", "_update_predownload_version_",
};

}  // namespace

const char* VersionTableName(VersionTable table) {
  const size_t index = static_cast<size_t>(table);
  // A negative value becomes a huge size_t, so this one test covers both ends.
  return index < kVersionTableCount ? kVersionTableNames[index] : "";
}

void VersionTables::Clear() {
  for (VersionMap& table : tables_) table.clear();
}

bool VersionTables::AllEmpty() const {
  for (const VersionMap& table : tables_) {
    if (!table.empty()) return false;
  }
  return true;
}
