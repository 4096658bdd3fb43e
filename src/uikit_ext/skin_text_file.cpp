/*
 * Turns a skin-relative path into a full one and reads that file from the open archive, falling
 * back to disk when that fails. Both lookups start from the same full path.
 */
#include "uikit_ext/skin_text_file.h"

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/resource_zip.h"

std::string SkinTextFilePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || (full[0] != '/' && full[0] != '\\')) full = os::WideToUtf8(ui::GetResourcePath()) + full;
  std::string out;
  out.reserve(full.size());
  for (char c : full) {
    if (c == '\\') c = '/';
    // Backslashes are converted first, so mixed pairs collapse too: "a\\/b" becomes "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

bool ReadSkinTextFile(const std::string& path, std::string* bytes) {
  NBASE_CHECK_THREAD(0);
  bytes->clear();
  const std::string full = SkinTextFilePath(path);
  if (ui::IsResourceZipOpen()) {
    const std::string entry = ui::NormalizeEntryName(full);
    // An entry that exists but cannot be read also falls through to the disk.
    if (!entry.empty() && ui::ResourceZipHasEntry(entry) &&
        ui::ReadResource(entry, ui::kMaxResourceEntryBytes, bytes) == ui::ResourceError::kOk) {
      return true;
    }
  }
  switch (ui::ReadFileFromDisk(full, ui::kMaxResourceEntryBytes, bytes)) {
    case ui::ResourceError::kOk:
      return true;
    case ui::ResourceError::kEmpty:
      // An empty file was read whole: it holds no bytes.
      bytes->clear();
      return true;
    default:
      // Drops anything a failed read may have left behind.
      bytes->clear();
      return false;
  }
}
