#include "uikit_ext/skin_archive.h"

#include <filesystem>
#include <system_error>

#include "platform/base/thread_check.h"
#include "platform/ui/resource_zip.h"
#include "util/paths.h"

namespace {

// Copies the file over `to` without holding it in memory; false when the
// source cannot be read or the copy cannot be written.
bool CopyArchiveFile(const std::string& from, const std::string& to) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(from, error)) return false;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) &&
         !error;
}

}  // namespace

SkinArchiveSource OpenSkinArchive() {
  NBASE_CHECK_THREAD(0);
  return OpenSkinArchiveFrom(GetProgramDir(), BuiltInSkinArchive());
}

SkinArchiveSource OpenSkinArchiveFrom(const std::string& programDir,
                                      std::span<const uint8_t> builtIn) {
  const std::string newer = JoinPath(programDir, "resources.zip");
  std::error_code error;
  if (std::filesystem::is_regular_file(newer, error)) {
    // The copy is the file the kit keeps open, so the archive open now (a
    // previous copy, perhaps) is let go before it is replaced.
    ui::CloseResourceZip();
    const std::string copy = JoinPath(JoinPath(programDir, "update"), "tmp_resources.zip");
    if (CopyArchiveFile(newer, copy) && ui::OpenResourceZip(copy) == ui::ResourceError::kOk) {
      return SkinArchiveSource::kResourcesZip;
    }
  }
  ui::CloseResourceZip();
  if (ui::OpenResourceZip(builtIn) == ui::ResourceError::kOk) return SkinArchiveSource::kBuiltIn;
  return SkinArchiveSource::kNone;
}
