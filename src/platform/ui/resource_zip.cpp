/*
 * Serves files out of one zip archive at a time, held in a process-wide slot, and from disk when
 * the archive lacks the name. Opening builds a new ResourceZip and swaps it into the slot only on
 * success. Readers take their own reference to the archive, so closing or replacing it does not
 * pull it from under a read in progress. Two locks are at work: one guards the slot, the other an
 * archive's libzip handle.
 */
#include "platform/ui/resource_zip.h"

#include <zip.h>

#include <cstdio>

namespace ui {

namespace {

ResourceError FromZipError(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
      return ResourceError::kNotZip;
    case ZIP_ER_MEMORY:
    case ZIP_ER_READ:
      return ResourceError::kReadFailed;
    default:
      return ResourceError::kOpenFailed;
  }
}

std::mutex g_archive_mu;
std::shared_ptr<ResourceZip> g_archive;  // guarded by g_archive_mu

std::shared_ptr<ResourceZip> CurrentArchive() {
  std::lock_guard<std::mutex> lock(g_archive_mu);
  return g_archive;
}

ResourceError Install(std::unique_ptr<ResourceZip> zip, ResourceError error) {
  if (!zip) return error;
  std::shared_ptr<ResourceZip> old;
  {
    std::lock_guard<std::mutex> lock(g_archive_mu);
    old = std::move(g_archive);
    g_archive = std::move(zip);
  }
  return ResourceError::kOk;  // `old` closes outside the lock
}

}  // namespace

const char* ResourceErrorText(ResourceError error) {
  switch (error) {
    case ResourceError::kOk: return "";
    case ResourceError::kOpenFailed: return "Error opening file";
    case ResourceError::kNotZip: return "Not a zip archive";
    case ResourceError::kNotFound: return "File not found";
    case ResourceError::kEmpty: return "File is empty";
    case ResourceError::kTooLarge: return "File too large";
    case ResourceError::kReadFailed: return "Could not read file";
  }
  return "";
}

// Backslashes count as separators, and empty and "." segments drop out: "/a\b/../c.png" gives
// "a/c.png". A path that climbs above its root, as "../a.png" does, gives an empty name, which the
// archive lookups treat as not found.
std::string NormalizeEntryName(std::string_view path) {
  std::vector<std::string> segments;
  std::string current;
  auto flush = [&]() -> bool {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (segments.empty()) return false;
      segments.pop_back();
    } else {
      segments.push_back(current);
    }
    current.clear();
    return true;
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::string();
    } else {
      current.push_back(c);
    }
  }
  // The last segment has no separator after it to flush it.
  if (!flush()) return std::string();
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out.push_back('/');
    out += segments[i];
  }
  return out;
}

std::unique_ptr<ResourceZip> ResourceZip::OpenFile(const std::string& path, ResourceError* error) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) {
    *error = FromZipError(code);
    return nullptr;
  }
  std::unique_ptr<ResourceZip> out(new ResourceZip());
  out->zip_ = z;
  *error = ResourceError::kOk;
  return out;
}

std::unique_ptr<ResourceZip> ResourceZip::OpenMemory(std::span<const uint8_t> bytes, ResourceError* error) {
  std::unique_ptr<ResourceZip> out(new ResourceZip());
  // The bytes are copied because libzip reads from the buffer for as long as the archive is open;
  // the 0 passed below leaves the freeing to memory_.
  out->memory_.assign(bytes.begin(), bytes.end());
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(out->memory_.data(), out->memory_.size(), 0, &zerr);
  if (!src) {
    zip_error_fini(&zerr);
    *error = ResourceError::kReadFailed;
    return nullptr;
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &zerr);
  if (!z) {
    *error = FromZipError(zip_error_code_zip(&zerr));
    // libzip takes over the source only when the open succeeds, so it is freed here on failure
    // alone.
    zip_source_free(src);
    zip_error_fini(&zerr);
    return nullptr;
  }
  zip_error_fini(&zerr);
  out->zip_ = z;
  *error = ResourceError::kOk;
  return out;
}

ResourceZip::~ResourceZip() {
  // Discarding closes without writing. It runs before memory_ is destroyed, which an archive
  // opened from memory still refers to.
  if (zip_) zip_discard(zip_);
}

bool ResourceZip::HasEntry(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mu_);
  // zip_name_locate needs a terminated string, which a view does not promise.
  std::string n(name);
  return !n.empty() && zip_name_locate(zip_, n.c_str(), 0) >= 0;
}

// out is filled only with kOk and is empty after any error. An entry of size 0 gives kOk with an
// empty out, unlike ReadFileFromDisk, which reports kEmpty.
ResourceError ResourceZip::ReadEntry(std::string_view name, size_t maxBytes, std::string* out) const {
  out->clear();
  std::lock_guard<std::mutex> lock(mu_);
  std::string n(name);
  if (n.empty()) return ResourceError::kNotFound;
  zip_int64_t index = zip_name_locate(zip_, n.c_str(), 0);
  if (index < 0) return ResourceError::kNotFound;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    return ResourceError::kReadFailed;
  }
  // Checked on the stated size before the buffer is allocated.
  if (st.size > maxBytes) return ResourceError::kTooLarge;
  zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!f) return ResourceError::kReadFailed;
  std::string data(static_cast<size_t>(st.size), '\0');
  size_t got = 0;
  ResourceError result = ResourceError::kOk;
  // zip_fread may give fewer bytes than asked, so the loop goes on; an early end or an error
  // leaves got short and becomes kReadFailed below.
  while (got < data.size()) {
    zip_int64_t nRead = zip_fread(f, data.data() + got, data.size() - got);
    if (nRead <= 0) break;
    got += static_cast<size_t>(nRead);
  }
  if (got != data.size()) {
    result = ResourceError::kReadFailed;
  } else {
    // The stated size may lie; one byte more must not come out.
    char extra;
    zip_int64_t more = zip_fread(f, &extra, 1);
    if (more != 0) result = more > 0 ? ResourceError::kTooLarge : ResourceError::kReadFailed;
  }
  zip_fclose(f);
  if (result == ResourceError::kOk) *out = std::move(data);
  return result;
}

std::vector<std::string> ResourceZip::EntryNames() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> names;
  zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
    if (name) names.emplace_back(name);
  }
  return names;
}

ResourceError OpenResourceZip(const std::string& path) {
  ResourceError error = ResourceError::kOk;
  std::unique_ptr<ResourceZip> zip = ResourceZip::OpenFile(path, &error);
  return Install(std::move(zip), error);
}

ResourceError OpenResourceZip(std::span<const uint8_t> bytes) {
  ResourceError error = ResourceError::kOk;
  std::unique_ptr<ResourceZip> zip = ResourceZip::OpenMemory(bytes, &error);
  return Install(std::move(zip), error);
}

void CloseResourceZip() {
  // Declared before the lock, so it is destroyed after the lock is released: closing the archive
  // does not hold up others waiting for the slot.
  std::shared_ptr<ResourceZip> old;
  std::lock_guard<std::mutex> lock(g_archive_mu);
  old = std::move(g_archive);
}

bool IsResourceZipOpen() { return CurrentArchive() != nullptr; }

// Asks the archive alone: false with no archive open, even where ReadResource would find the file
// on disk.
bool ResourceZipHasEntry(std::string_view path) {
  std::shared_ptr<ResourceZip> zip = CurrentArchive();
  return zip && zip->HasEntry(NormalizeEntryName(path));
}

ResourceError ReadFileFromDisk(const std::string& path, size_t maxBytes, std::string* out) {
  out->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ResourceError::kOpenFailed;
  std::string data;
  char buffer[64 * 1024];
  ResourceError result = ResourceError::kOk;
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof(buffer), f);
    if (n == 0) {
      if (std::ferror(f)) result = ResourceError::kReadFailed;
      break;
    }
    // Tested before appending, so data does not grow past maxBytes; a file of exactly maxBytes
    // passes.
    if (data.size() + n > maxBytes) {
      result = ResourceError::kTooLarge;
      break;
    }
    data.append(buffer, n);
  }
  std::fclose(f);
  if (result == ResourceError::kOk && data.empty()) result = ResourceError::kEmpty;
  if (result == ResourceError::kOk) *out = std::move(data);
  return result;
}

ResourceError ReadResource(std::string_view path, size_t maxBytes, std::string* out) {
  out->clear();
  if (std::shared_ptr<ResourceZip> zip = CurrentArchive()) {
    ResourceError error = zip->ReadEntry(NormalizeEntryName(path), maxBytes, out);
    // Only a missing entry falls through to disk; a damaged or oversized one is reported, so a
    // disk file does not hide it. The disk gets the path as written, since "../a.png" can be a
    // real path there though it has no archive name.
    if (error != ResourceError::kNotFound) return error;
  }
  return ReadFileFromDisk(std::string(path), maxBytes, out);
}

}  // namespace ui
