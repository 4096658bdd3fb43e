// The twelve version tables of the update engine: for the launcher's own
// files, the game's and the pre-download's, the patch list, the local
// files, the remote map and the files to fetch, each a VersionMap named by
// a VersionTable. The launcher context holds one set; thread 1 fills and
// reads them.
//
//   VersionTables tables;
//   tables[VersionTable::kLocalGame] = local;
//   DiffVersionMaps(tables[VersionTable::kLocalGame], tables[VersionTable::kRemoteGame], ...);
//   tables.Clear();                     // every table empty again
//
// Thread rules: none of its own; the owner says which thread may touch it
// (the context's: thread 1).
#pragma once

#include <array>
#include <cstddef>

#include "core/version_map.h"

// The tables, in the order they are created.
enum class VersionTable {
  kLauncherPatch,
  kLocalLauncher,
  kRemoteLauncher,
  kUpdateLauncher,
  kGamePatch,
  kLocalGame,
  kRemoteGame,
  kUpdateGame,
  kPreDownloadPatch,
  kLocalPreDownload,
  kRemotePreDownload,
  kUpdatePreDownload,
};
inline constexpr size_t kVersionTableCount = 12;

// The table's name ("_launcher_patch_version_", "_local_launcher_version_",
// ..., "_update_predownload_version_"), for traces and test messages.
const char* VersionTableName(VersionTable table);

class VersionTables {
 public:
  VersionMap& operator[](VersionTable table) { return tables_[Index(table)]; }
  const VersionMap& operator[](VersionTable table) const { return tables_[Index(table)]; }

  // Every table empty.
  void Clear();
  // True when every table is empty.
  bool AllEmpty() const;

 private:
  static size_t Index(VersionTable table) { return static_cast<size_t>(table); }

  std::array<VersionMap, kVersionTableCount> tables_;
};
