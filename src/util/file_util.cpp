#include "util/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/os/disk_space.h"
#include "platform/os/durable_file.h"
#include "platform/os/process.h"
#include "platform/os/scoped_fd.h"
#include "platform/os/wide_text.h"
#include "util/paths.h"

namespace {

struct DirEntry {
  std::string name;
  bool isFolder;  // a real folder, not a link to one
};

// The entries of an open folder other than "." and "..", in the order the
// file system returns them. Takes ownership of `fd`. False when the folder
// cannot be read to its end.
bool ReadEntries(int fd, std::vector<DirEntry>* entries) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool complete = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      complete = errno == 0;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(st.st_mode);
    }
    entries->push_back({name, isFolder});
  }
  ::closedir(dir);
  return complete;
}

// ReadEntries of a folder named by a path; false when it cannot be opened.
bool ListFolder(const std::string& path, std::vector<DirEntry>* entries) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ReadEntries(fd, entries);
  return true;
}

void ListFilesBelow(const std::string& folder, std::vector<std::string>* files,
                    const std::vector<std::string>& exclusions, bool* listed) {
  const std::string base = NormalizeDirPath(folder, true);
  std::vector<DirEntry> entries;
  *listed = ListFolder(base, &entries);
  if (!*listed) return;
  std::vector<std::string> subfolders;
  for (const DirEntry& entry : entries) {
    if (!entry.isFolder) {
      files->push_back(base + entry.name);
    } else if (std::find(exclusions.begin(), exclusions.end(), entry.name) == exclusions.end()) {
      subfolders.push_back(base + entry.name);
    }
  }
  bool ignored = false;
  for (const std::string& subfolder : subfolders) ListFilesBelow(subfolder, files, exclusions, &ignored);
}

// Opens the folder `name` of the folder `parentFd` (AT_FDCWD: of the current
// folder) without following a link,
// first giving it owner access when that is what stops the open.
int OpenSubfolder(int parentFd, const char* name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parentFd, name, flags);
  if (fd < 0 && errno == EACCES) {
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        ::fchmodat(parentFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0)
      fd = ::openat(parentFd, name, flags);
  }
  return fd;
}

// Deletes everything inside the open folder `fd` (which it closes). Links
// are removed, never followed; a folder without owner write access gets it,
// since removing its entries needs it.
void EmptyFolder(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
    ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
  std::vector<DirEntry> entries;
  const int listFd = ::dup(fd);
  if (listFd >= 0) ReadEntries(listFd, &entries);
  for (const DirEntry& entry : entries) {
    if (entry.isFolder) {
      const int child = OpenSubfolder(fd, entry.name.c_str());
      if (child >= 0) EmptyFolder(child);
      ::unlinkat(fd, entry.name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, entry.name.c_str(), 0);
    }
  }
  ::close(fd);
}

}  // namespace

int ListFilesRecursive(const std::string& folder, std::vector<std::string>* files,
                       const std::vector<std::string>& exclusions) {
  bool listed = false;
  ListFilesBelow(folder, files, exclusions, &listed);
  return listed ? static_cast<int>(files->size()) : -1;
}

int ListSubfolders(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  std::vector<DirEntry> entries;
  if (!ListFolder(NormalizeDirPath(folder, true), &entries)) return -1;
  for (const DirEntry& entry : entries) {
    if (entry.isFolder) names->push_back(entry.name);
  }
  return static_cast<int>(names->size());
}

std::vector<std::string> DirTreePrefixes(const std::string& path) {
  std::vector<std::string> prefixes;
  if (path.empty()) return prefixes;
  const std::string normal = NormalizeDirPath(path, true);
  for (size_t pos = normal.find('/', 1); pos != std::string::npos; pos = normal.find('/', pos + 1)) {
    std::string prefix = normal.substr(0, pos + 1);
    if (prefix != "./") prefixes.push_back(std::move(prefix));
  }
  return prefixes;
}

bool CreateDirTree(const std::string& path) {
  if (path.empty()) return false;
  MakeDirTree(path);
  return true;
}

int MakeDirTree(const std::string& path) {
  if (path.empty()) return ENOENT;
  int firstError = 0;
  for (const std::string& prefix : DirTreePrefixes(path)) {
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST && firstError == 0) firstError = errno;
  }
  if (IsDirectory(path)) return 0;
  return firstError != 0 ? firstError : ENOTDIR;
}

bool CreateDirTreeW(const std::wstring& path) { return CreateDirTree(os::WideToUtf8(path)); }

void DeleteDirTree(const std::string& folder) {
  // The empty path and "/" would name the root of the file system.
  const std::string path = NormalizeDirPath(folder, false);
  if (path.empty()) return;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  const int fd = OpenSubfolder(AT_FDCWD, path.c_str());
  if (fd < 0) return;
  EmptyFolder(fd);
  ::rmdir(path.c_str());
}

void DeleteDirTreeW(const std::wstring& folder) { DeleteDirTree(os::WideToUtf8(folder)); }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectoryW(const std::wstring& path) { return IsDirectory(os::WideToUtf8(path)); }

bool ReadStreamToString(std::ifstream& in, std::string* bytes) {
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof(chunk));
    bytes->append(chunk, static_cast<size_t>(in.gcount()));
  }
  const bool ok = in.eof() && !in.bad();
  in.close();
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) return false;
  std::string content;
  if (!ReadStreamToString(in, &content)) return false;
  bytes->swap(content);
  return true;
}

bool ReadWholeFileW(const std::wstring& path, std::string* bytes) {
  return ReadWholeFile(os::WideToUtf8(path), bytes);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  const int error = os::WriteFileDurably(path, bytes);
  errno = error;
  return error == 0;
}

bool WriteWholeFileW(const std::wstring& path, const std::string& bytes) {
  return WriteWholeFile(os::WideToUtf8(path), bytes);
}

void DeleteFileIfExists(const std::string& path) {
  if (path.empty()) return;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  // A killed write of the file may have left its temporary file; nothing
  // writes the file again to take that one away.
  os::RemoveStaleDurableTemp(path);
}

bool GetFreeDiskSpace(const std::string& path, uint64_t* total, uint64_t* free) {
  if (path.empty()) return false;
  return os::GetDiskSpace(NormalizeDirPath(path, true), total, free);
}

bool GetFreeDiskSpaceW(const std::wstring& path, uint64_t* total, uint64_t* free) {
  return GetFreeDiskSpace(os::WideToUtf8(path), total, free);
}

void RunProgram(const std::wstring& program, const std::wstring& arguments,
                const std::wstring& workingFolder) {
  if (program.empty()) return;
  std::string path = os::WideToUtf8(program);
  // Callers quote a program path that may hold a blank, as a command line
  // would need; the quotes are not part of the path.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  os::StartDetachedProcess(path, os::SplitCommandLine(os::WideToUtf8(arguments)),
                           os::WideToUtf8(workingFolder), nullptr);
}

std::unique_ptr<uint8_t[]> ReadHandleToBuffer(int fd, uint32_t count, uint32_t* countRead) {
  if (fd < 0) return nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  try {
    buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count) + 1);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return nullptr;
  }
  const ssize_t done = ReadFull(fd, buffer.get(), count);
  ::close(fd);
  if (done != static_cast<ssize_t>(count)) return nullptr;
  buffer[count] = 0;
  if (countRead) *countRead = count;
  return buffer;
}
