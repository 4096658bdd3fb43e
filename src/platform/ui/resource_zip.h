// The skin archive and the kit's resource files: a zip archive opened from a
// file or from memory (the archive built into the program), and the
// process-wide archive the kit reads its skins, images and texts from, with
// the folder on disk as the place to look when no archive is open or the
// archive lacks a file.
//
//   if (ui::OpenResourceZip("resources.zip") != ui::ResourceError::kOk)
//     ui::OpenResourceZip(BuiltInArchiveBytes());          // fall back
//   std::string bytes;
//   if (ui::ReadResource("resources/themes/default/global.xml",
//                        ui::kMaxDocumentBytes, &bytes) == ui::ResourceError::kOk) ...
//   ui::CloseResourceZip();
//
// Outside input: archive entries are read with a size cap (the entry's
// stated size and the bytes actually unpacked are both checked, so a lying
// header cannot make a read grow past it); an entry whose data is damaged
// reads as kReadFailed, never as short data. Entry names are made from paths
// by NormalizeEntryName, so "." and ".." segments can't climb out of the
// archive's top.
//
// Thread rules: every function and member is safe from any thread (the kit
// itself reads resources on thread 0 only); a ResourceZip serialises its
// reads, and the process-wide archive is swapped under a lock, so a read in
// progress finishes on the archive it started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct zip zip_t;

namespace ui {

// Largest skin document read (markup files, from the archive or from disk).
inline constexpr size_t kMaxDocumentBytes = 4 * 1024 * 1024;
// Largest image file read.
inline constexpr size_t kMaxImageBytes = 16 * 1024 * 1024;
// Largest entry of any other kind (language files, configuration files).
inline constexpr size_t kMaxResourceEntryBytes = 16 * 1024 * 1024;

enum class ResourceError {
  kOk = 0,
  kOpenFailed,  // the archive or file could not be opened ("Error opening file")
  kNotZip,      // the bytes are not a zip archive; the caller may fall back
  kNotFound,    // no such entry (and, for ReadResource, no such file either)
  kEmpty,       // a file on disk holds no bytes ("File is empty")
  kTooLarge,    // more bytes than the cap ("File too large")
  kReadFailed,  // reading or unpacking failed ("Could not read file")
};

// The reader's text for an error, for logs; "" for kOk.
const char* ResourceErrorText(ResourceError error);

// "resources\themes\default\..\lang\en.ini" -> "resources/themes/lang/en.ini":
// "\" becomes "/", doubled "/" count once, "." segments go and ".." removes
// the segment before it. A leading "/" is dropped. A ".." with nothing left
// to remove yields "" (no entry has that name).
std::string NormalizeEntryName(std::string_view path);

class ResourceZip {
 public:
  // REQUIRES: error is not null. Null on failure, with *error saying why.
  static std::unique_ptr<ResourceZip> OpenFile(const std::string& path, ResourceError* error);
  // Copies `bytes`, so the caller's buffer may go away afterwards.
  static std::unique_ptr<ResourceZip> OpenMemory(std::span<const uint8_t> bytes, ResourceError* error);

  ResourceZip(const ResourceZip&) = delete;
  ResourceZip& operator=(const ResourceZip&) = delete;
  ~ResourceZip();

  // `name` is used as written (see NormalizeEntryName); names are
  // case-sensitive.
  bool HasEntry(std::string_view name) const;
  // The whole entry into *out. kTooLarge when it holds more than maxBytes;
  // *out is left empty on any error.
  ResourceError ReadEntry(std::string_view name, size_t maxBytes, std::string* out) const;
  // The names of all entries, in archive order.
  std::vector<std::string> EntryNames() const;

 private:
  ResourceZip() = default;

  mutable std::mutex mu_;
  zip_t* zip_ = nullptr;
  std::vector<uint8_t> memory_;  // backs an archive opened from memory
};

// Opens the process-wide archive, replacing (and closing) one already open
// only when the new one opens; on failure the old one stays.
ResourceError OpenResourceZip(const std::string& path);
ResourceError OpenResourceZip(std::span<const uint8_t> bytes);
void CloseResourceZip();
bool IsResourceZipOpen();
// True when an archive is open and has the entry NormalizeEntryName(path).
bool ResourceZipHasEntry(std::string_view path);

// A file on disk, whole, when it holds 1 to maxBytes bytes.
ResourceError ReadFileFromDisk(const std::string& path, size_t maxBytes, std::string* out);

// A resource by path: the archive's entry NormalizeEntryName(path) when an
// archive is open and has it, else the file `path` on disk.
ResourceError ReadResource(std::string_view path, size_t maxBytes, std::string* out);

}  // namespace ui
