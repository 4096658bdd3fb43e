/*
 * Goes through the version map, deletes the files a game run may have left for a path, and
 * collects the parent folders on the way. Folders are removed only after all files, since rmdir
 * takes nothing but an empty folder.
 */
#include "update/game_run_leftovers.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "net/resume_file.h"
#include "update/game_update_names.h"
#include "util/file_util.h"
#include "util/paths.h"

void RemoveGameRunLeftovers(const std::string& updateFolder, const VersionMap& map) {
  const std::string base = NormalizeDirPath(updateFolder, true);
  std::set<std::string> folders;
  for (const auto& [path, entry] : map) {
    if (!IsSafeRelativePath(path) || path == "version") continue;
    const std::string name = GameUpdateName(path);
    for (const std::string& file : {name, name + ".patch", name + ".zvdiff"}) {
      // The file and the temporary file of a killed write of it.
      DeleteFileIfExists(base + file);
      DeleteFileIfExists(ResumeFilePath(base + file));
    }
    // Each slash yields one parent: data/deep/b.pak gives data and data/deep.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      folders.insert(name.substr(0, slash));
    }
  }
  // Deepest first; a folder that still holds something stays.
  std::vector<std::string> order(folders.begin(), folders.end());
  // More slashes means deeper, so data/deep goes before data, which could not be empty until then.
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& folder : order) ::rmdir((base + folder).c_str());
}
