// Choosing and opening the skin archive, the zip that holds every window
// layout, image, language file and channel configuration: a newer
// "resources.zip" beside the program when there is one (the launcher's own
// update delivers it), else the archive built into the program.
//
//   OpenSkinArchive();                    // thread 0, before the kit starts
//   std::string bytes;
//   ui::ReadResource("resources/lang/en.ini", kMaxLanguageFileBytes, &bytes);
//
// "resources.zip" is not opened in place: it is copied to
// "update/tmp_resources.zip" and the copy is opened, so the file itself
// stays free to be replaced while the launcher runs. The built-in archive
// is used when there is no "resources.zip", when it cannot be copied (for
// instance before "update" exists), and when the copy does not open as a
// zip archive. Entry names begin with "resources/" ("resources/lang/...",
// "resources/themes/default/...").
//
// Thread rules: Runs on thread 0 (start-up and the skin reload task). The kit's
// archive is process-wide; ui::OpenResourceZip swaps it under its lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class SkinArchiveSource {
  kResourcesZip,  // the copy of "resources.zip"
  kBuiltIn,       // the archive built into the program
  kNone,          // nothing opened: the kit reads from disk
};

// The zip archive of the repository's "resources" folder, made at build
// time and built into the program. Never empty.
std::span<const uint8_t> BuiltInSkinArchive();

// OpenSkinArchiveFrom(GetProgramDir(), BuiltInSkinArchive()).
SkinArchiveSource OpenSkinArchive();

// With `programDir` as the program folder: when "resources.zip" in it can
// be read, the open archive is closed, the file copied over
// "update/tmp_resources.zip" of that folder, and the copy opened. Otherwise,
// or when the copy fails or does not open, the open archive is closed and
// `builtIn` opened from memory. kNone when that fails too.
SkinArchiveSource OpenSkinArchiveFrom(const std::string& programDir,
                                      std::span<const uint8_t> builtIn);
