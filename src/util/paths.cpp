/*
 * Builds the launcher's folder texts and does its path arithmetic on narrow and wide strings
 * alike. The fixed folders are function-local statics that build on one another, so each is made
 * at its first use and no start-up order matters. The public text functions hand over to shared
 * templates, which turn backslashes into slashes before they look for a separator. The
 * executable's own location is read from /proc, and a failed read passes up as an empty path.
 */
#include "util/paths.h"

#include <unistd.h>

#include "platform/os/disk_space.h"
#include "platform/os/wide_text.h"

namespace {

template <typename Char>
bool IsSeparator(Char c) {
  return c == Char('/') || c == Char('\\');
}

template <typename String>
String ToSlashes(String path) {
  using Char = typename String::value_type;
  for (Char& c : path) {
    if (c == Char('\\')) c = Char('/');
  }
  return path;
}

template <typename String>
String Normalize(const String& path, bool trailingSeparator) {
  using Char = typename String::value_type;
  String out = ToSlashes(path);
  if (trailingSeparator) {
    // An existing separator is kept as it is, so "a//" stays "a//" here, whereas the other branch
    // strips both.
    if (out.empty() || !IsSeparator(out.back())) out.push_back(Char('/'));
  } else {
    while (!out.empty() && IsSeparator(out.back())) out.pop_back();
  }
  return out;
}

template <typename String>
bool Split(const String& path, String* folder, String* name) {
  using Char = typename String::value_type;
  const String normal = ToSlashes(path);
  const size_t last = normal.find_last_of(Char('/'));
  // Index 0 is refused because the folder part would be empty: "/file.txt" fails, while "/a/b"
  // splits into "/a" and "b".
  if (last == String::npos || last == 0) return false;
  *folder = normal.substr(0, last);
  *name = normal.substr(last + 1);
  return true;
}

}  // namespace

const std::string& GetProgramDir() {
  static const std::string dir = ".";
  return dir;
}

const std::wstring& GetProgramDirW() {
  static const std::wstring dir = L".";
  return dir;
}

const std::string& GetSaveDir() {
  static const std::string dir = GetProgramDir() + "/save";
  return dir;
}

const std::wstring& GetSaveDirW() {
  static const std::wstring dir = GetProgramDirW() + L"/save";
  return dir;
}

const std::string& GetUpdateDir() {
  static const std::string dir = GetProgramDir() + "/update";
  return dir;
}

const std::wstring& GetUpdateDirW() {
  static const std::wstring dir = GetProgramDirW() + L"/update";
  return dir;
}

const std::wstring& GetExceptionDirW() {
  static const std::wstring dir = GetProgramDirW() + L"/exception";
  return dir;
}

const std::string& GetPreDownloadDir() {
  static const std::string dir = JoinPath(GetUpdateDir(), "predownload");
  return dir;
}

const std::wstring& GetDefaultGameDirW() {
  // The result of the first call is kept for the life of the process, the "./" fallback included.
  static const std::wstring dir = os::Utf8ToWide(GetModuleDirectory() + "Varnholt Game");
  return dir;
}

std::string GetModuleDirectory() {
  const std::string exe = GetModuleFilePath();
  const size_t last = exe.find_last_of('/');
  if (last == std::string::npos) return "./";
  return exe.substr(0, last + 1);
}

std::string GetModuleFilePath() {
  std::string exe(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  // readlink cuts a long target without an error and adds no terminating zero. A length that fills
  // the whole buffer may therefore be a cut path and is treated as a failure, as are an error (-1)
  // and an empty result.
  if (length <= 0 || static_cast<size_t>(length) >= exe.size()) return std::string();
  exe.resize(static_cast<size_t>(length));
  return exe;
}

std::wstring GetModuleFilePathW() { return os::Utf8ToWide(GetModuleFilePath()); }

std::string NormalizeDirPath(const std::string& path, bool trailingSeparator) {
  return Normalize(path, trailingSeparator);
}

std::wstring NormalizeDirPathW(const std::wstring& path, bool trailingSeparator) {
  return Normalize(path, trailingSeparator);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return Normalize(folder, true) + name;
}

std::wstring JoinPathW(const std::wstring& folder, const std::wstring& name) {
  return Normalize(folder, true) + name;
}

bool SplitPath(const std::string& path, std::string* folder, std::string* name) {
  return Split(path, folder, name);
}

bool SplitPathW(const std::wstring& path, std::wstring* folder, std::wstring* name) {
  return Split(path, folder, name);
}

std::wstring GetDriveLetterW(const std::wstring& path) {
  return os::Utf8ToWide(os::MountPointOf(os::WideToUtf8(ToSlashes(path))));
}
