#include "update/predownloaded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "core/version_map.h"
#include "net/range_answer.h"
#include "net/resume_file.h"
#include "platform/os/durable_file.h"
#include "platform/os/file_faults.h"
#include "platform/os/scoped_fd.h"
#include "util/file_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// "Exists" as the pre-download layout means it: a regular file that can be
// opened for reading.
bool IsReadableFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void MakeParentFolder(const std::string& path) {
  std::string folder, name;
  if (SplitPath(path, &folder, &name) && !IsDirectory(folder)) CreateDirTree(folder);
}

// Moves `from` to `to`, or copies it when the move fails (another file
// system); true when `to` holds it.
bool MoveOrCopy(const std::string& from, const std::string& to) {
  return os::MoveFileReplacing(from, to) == 0 || os::CopyFileReplacing(from, to) == 0;
}

// Copies `from` through the durable writer and only when the copy has `md5`
// puts it over `to`. On any failure `to` stays as it was.
bool CopyVerified(const std::string& from, const std::string& to, const std::string& md5) {
  ScopedFd in(os::OpenFile(from, O_RDONLY));
  os::DurableFile out;
  if (!in.valid() || out.Begin(to) != 0 || out.CopyFrom(in.get()) != 0) return false;
  std::string digest;
  int64_t count = 0;
  return CheckFileMd5(out.tempPath(), md5, &digest, &count) && out.Commit() == 0;
}

// Hands the pre-downloaded file over to `dst`: a complete one as a checked
// copy (the answer), an incomplete one moved with its side file so that its
// download resumes (false).
bool HandOver(const std::string& src, bool complete, const std::string& dst, const std::string& md5) {
  if (complete) {
    if (!CopyVerified(src, dst, md5)) return false;
    // A side file beside the new whole file would make it look partial.
    DeleteFileIfExists(ResumeFilePath(dst));
    return true;
  }
  if (MoveOrCopy(src, dst)) MoveOrCopy(ResumeFilePath(src), ResumeFilePath(dst));
  return false;
}

}  // namespace

bool TakePreDownloadedFile(const std::string& preDownloadFolder, const std::string& updateFolder,
                           const std::string& name, const std::string& md5) {
  if (!IsSafeRelativePath(name) || !IsMd5Text(md5)) return false;
  const std::string src = JoinPath(preDownloadFolder, md5);
  if (!IsReadableFile(src)) return false;
  const bool complete = !IsReadableFile(ResumeFilePath(src));
  const std::string dst = JoinPath(updateFolder, name);
  const std::string dstSide = ResumeFilePath(dst);

  if (!IsReadableFile(dst)) {
    MakeParentFolder(dst);
    DeleteFileIfExists(dstSide);
    return HandOver(src, complete, dst, md5);
  }
  if (CfgMd5Matches(dst, md5)) {
    // "update" holds a partial download of this very file: a complete
    // pre-download replaces it, an incomplete one leaves it to be resumed.
    return complete && HandOver(src, complete, dst, md5);
  }
  if (!IsReadableFile(dstSide)) {
    // A whole file: the download manager keeps it when its MD5 is right.
    return false;
  }
  // A partial download of some other content.
  DeleteFileIfExists(dst);
  DeleteFileIfExists(dstSide);
  return HandOver(src, complete, dst, md5);
}

bool HoldsUnfinishedPreDownload(const std::string& preDownloadFolder) {
  return IsReadableFile(JoinPath(preDownloadFolder, "tmp_predownload_version_map.txt"));
}
