// The one writer of the files the launcher must not lose (save files,
// version maps, resume and apply records, staged lists, copies into the
// game and program folders): the new content goes to a temporary file
// beside the target, is written in full and flushed to the disk, renamed
// over the target, and the folder is flushed so that the rename itself
// survives a power cut. The target holds its old content or its new one,
// never a part, also after a kill or a power cut.
//
//   if (const int error = os::WriteFileDurably("save/Log.json", text)) {
//     Fail(std::strerror(error));   // the old file is as it was
//   }
//
//   os::DurableFile copy;                      // content from elsewhere
//   int error = copy.Begin("game/data.pak");
//   if (error == 0) error = CopyInto(copy.fd());
//   if (error == 0) error = copy.Commit();     // the destructor abandons
//
// The temporary file is "<target>.tmp~" (DurableTempPath). A write that was
// killed leaves it behind; the next write of the same target removes it
// (and a move onto the target, RemoveStaleDurableTemp). A writer holds an
// exclusive flock(2) on its temporary file from its creation to its rename,
// so a leftover is told from a write in progress: a second writer of the
// same target, in this process or another, waits for the first instead of
// taking its file away.
//
// Thread rules: a DurableFile belongs to one thread; the functions may be
// called from any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/os/scoped_fd.h"

namespace os {

class DurableFile {
 public:
  DurableFile() = default;
  // Abandons a file that was begun and not committed.
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Creates the empty temporary file for `target` and holds it. A leftover
  // of a killed write is removed first; another writer's file is waited
  // for. The new file gets the permission bits of the file it will replace,
  // or 0666 less the umask when there is none. Returns 0 or the errno.
  int Begin(const std::string& target);
  // The temporary file, open for reading and writing; -1 before Begin.
  int fd() const { return fd_.get(); }
  const std::string& tempPath() const { return temp_; }
  // fchmod of the temporary file. Returns 0 or the errno.
  int SetMode(mode_t mode);
  // Appends the bytes in full. Returns 0 or the errno.
  int Write(const void* bytes, size_t count);
  // Appends the rest of the open file `source`. Returns 0 or the errno.
  int CopyFrom(int source);
  // Flushes the content, renames it over the target and flushes the
  // target's folder. Returns 0 or the errno. Up to the rename a failure
  // leaves the target as it was and removes the temporary file; a failed
  // flush of the folder after the rename is reported as well (the new
  // content is then in place but may not survive a power cut).
  int Commit();
  // Drops the new content: the temporary file goes, the target stays.
  void Abandon();

 private:
  ScopedFd fd_;
  std::string target_;
  std::string temp_;
};

// Replaces the file at `path` with `bytes` through a DurableFile. Returns 0
// or the errno; on failure the old file is as it was.
int WriteFileDurably(const std::string& path, const std::string& bytes);

// The temporary file a DurableFile writes for `target`.
std::string DurableTempPath(const std::string& target);

// Removes the temporary file of `target` when a killed write left it (no
// writer holds it); a write in progress keeps its file. For the code that
// puts a file in place by other means than a DurableFile (a move).
void RemoveStaleDurableTemp(const std::string& target);

// fsync(2) of the folder that holds `path` ("." for a bare name), so that
// a rename or creation in it is on the disk. Returns 0 or the errno; a file
// system that cannot flush folders (EINVAL) counts as flushed.
int SyncFolderOf(const std::string& path);

}  // namespace os
