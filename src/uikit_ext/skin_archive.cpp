#include "uikit_ext/skin_archive.h"

#include "core/file_util.h"
#include "core/paths.h"
#include "platform/ui/resource_zip.h"

SkinArchiveSource OpenSkinArchive() {
  return OpenSkinArchiveFrom(GetProgramDir(), BuiltInSkinArchive());
}

SkinArchiveSource OpenSkinArchiveFrom(const std::string& programDir,
                                      std::span<const uint8_t> builtIn) {
  std::string bytes;
  if (ReadWholeFile(JoinPath(programDir, "resources.zip"), &bytes)) {
    // The copy is the file the kit keeps open, so the archive open now (a
    // previous copy, perhaps) is let go before it is replaced.
    ui::CloseResourceZip();
    const std::string copy = JoinPath(JoinPath(programDir, "update"), "tmp_resources.zip");
    if (WriteWholeFile(copy, bytes) && ui::OpenResourceZip(copy) == ui::ResourceError::kOk) {
      return SkinArchiveSource::kResourcesZip;
    }
  }
  ui::CloseResourceZip();
  if (ui::OpenResourceZip(builtIn) == ui::ResourceError::kOk) return SkinArchiveSource::kBuiltIn;
  return SkinArchiveSource::kNone;
}
