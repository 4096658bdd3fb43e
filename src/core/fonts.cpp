#include "core/fonts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "core/registry_value.h"
#include "core/self_replace.h"
#include "platform/os/durable_file.h"
#include "platform/os/file_faults.h"
#include "platform/os/registry.h"
#include "platform/os/scoped_fd.h"
#include "platform/os/user_font_folder.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// Temporary names of font files being written: "." + name + kPartMark +
// a number. Hidden, and never a font's own name.
constexpr char kPartMark[] = ".part-";

std::span<const uint8_t> AsBytes(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::string Md5Of(std::span<const uint8_t> bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Finalize();
  return md5.HexDigest();
}

// A readable regular file of that path exists.
bool FontFilePresent(const std::string& path) {
  ScopedFd fd(os::OpenFile(path, O_RDONLY));
  struct stat st;
  return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

void RecordInstalledFont(const std::string& name, const std::string& md5) {
  if (std::optional<os::RegistryKey> key = os::RegistryKey::Open(kInstalledFontsKey, os::RegistryAccess::kWrite)) {
    key->WriteText(name, md5);
  }
}

// Removes what a killed write of one of the fonts left in the folder.
void RemoveStalePartFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    for (const char* font : FontFileNames) {
      const std::string prefix = std::string(".") + font + kPartMark;
      if (name.compare(0, prefix.size(), prefix) == 0) stale.push_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink(JoinPath(folder, name).c_str());
}

// Gives the unnamed file `fd` in `folder` a fresh temporary name; "" when
// it cannot.
std::string LinkUnnamedFile(int fd, const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = JoinPath(folder, "." + name + kPartMark + std::to_string(::getpid()) + "-" +
                                                  std::to_string(counter.fetch_add(1)));
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return temp;
    if (errno != EEXIST) return "";
  }
  return "";
}

}  // namespace

int FontIndexOf(std::string_view fileName) {
  for (int i = 0; i < kFontCount; ++i) {
    if (fileName == FontFileNames[i]) return i;
  }
  return -1;
}

std::string FontFolder() { return os::UserFontFolder(); }

bool WriteFontFile(const std::string& folder, const std::string& name, std::span<const uint8_t> bytes) {
  if (folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return false;
  }
  CreateDirTree(folder);
  const std::string target = JoinPath(folder, name);
  // Unnamed until complete, so not even the temporary name ever shows a
  // part of a font (fontconfig reads every file of the folder, where the
  // durable writer's "<target>.tmp~" would be scanned half written); file
  // systems without unnamed files get a hidden named one.
  std::string temp;
  ScopedFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  const bool unnamed = fd.get() >= 0;
  if (!unnamed) {
    temp = JoinPath(folder, "." + name + kPartMark + "XXXXXX");
    fd = ScopedFd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
  }
  bool ok = WriteAll(fd.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) &&
            ::fchmod(fd.get(), 0644) == 0 && ::fsync(fd.get()) == 0;
  if (ok && unnamed) {
    temp = LinkUnnamedFile(fd.get(), folder, name);
    ok = !temp.empty();
  }
  ok = fd.Close() && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok && !temp.empty()) ::unlink(temp.c_str());
  // The rename survives a power cut too.
  return ok && os::SyncFolderOf(target) == 0;
}

int InstallFontFiles(const std::string& fontFolder, const FontResourceFinder& findResource) {
  if (fontFolder.empty()) return 0;
  RemoveStalePartFiles(fontFolder);
  for (int i = 0; i < kFontCount; ++i) {
    const std::string name = FontFileNames[i];
    if (!FontFilePresent(JoinPath(fontFolder, name))) {
      const std::span<const uint8_t> bytes = findResource ? findResource(FontResourceIds[i]) : std::span<const uint8_t>();
      if (bytes.empty() || !WriteFontFile(fontFolder, name, bytes)) return 0;
      RecordInstalledFont(name, Md5Of(bytes));
    }
    if (SetRegistryString(kFontsKey, L"", FontRegistryNames[i], os::Utf8ToWide(name)) < 0) return 0;
  }
  return 1;
}

FontUpdateResult ApplyFontUpdate(const std::string& programFolder, const std::string& fontFolder) {
  FontUpdateResult result;
  const std::string updateFolder = JoinPath(programFolder, "update");
  const std::string listPath = JoinPath(updateFolder, kFontUpdateListName);
  std::vector<std::string> names;
  if (!ReadJsonStringListFile(listPath, &names)) return result;
  result.listRead = true;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    // Bare file names of the five fonts only: anything else could reach
    // outside the folders or plant a file the launcher never installs.
    if (FontIndexOf(name) < 0) {
      result.refused.push_back(name);
      kept.push_back(name);
      continue;
    }
    const std::string source = JoinPath(updateFolder, name);
    // Only a staged file that is still there can be put in place later.
    if (!FontFilePresent(source)) continue;
    std::string bytes;
    if (!ReadWholeFile(source, &bytes) || !WriteFontFile(fontFolder, name, AsBytes(bytes))) {
      result.failed.push_back(name);
      kept.push_back(name);
      continue;
    }
    RecordInstalledFont(name, Md5Of(AsBytes(bytes)));
    if (os::CopyFileReplacing(source, JoinPath(programFolder, name)) == 0) {
      DeleteFileIfExists(source);
      ++result.taken;
    } else {
      // In the font folder already; the copy beside the program is tried again.
      result.failed.push_back(name);
      kept.push_back(name);
    }
  }
  if (kept.empty()) {
    DeleteFileIfExists(listPath);
  } else if (kept != names) {
    WriteJsonStringListFile(listPath, kept);
  }
  return result;
}

void ApplyFontUpdate() { ApplyFontUpdate(GetProgramDir(), FontFolder()); }

void RemoveFonts(const std::string& fontFolder) {
  if (std::optional<os::RegistryKey> fonts = os::RegistryKey::Open(kFontsKey, os::RegistryAccess::kWrite)) {
    for (const wchar_t* value : FontRegistryNames) fonts->DeleteValue(os::WideToUtf8(value));
  }
  std::optional<os::RegistryKey> record = os::RegistryKey::Open(kInstalledFontsKey, os::RegistryAccess::kWrite);
  if (!record || fontFolder.empty()) return;
  for (const char* name : FontFileNames) {
    std::string recorded, digest;
    int64_t count = 0;
    if (!record->ReadText(name, &recorded)) continue;
    const std::string path = JoinPath(fontFolder, name);
    if (!FileMd5Hex(path, &digest, &count)) {
      // Gone already: the record is all that is left of it.
      if (!FontFilePresent(path)) record->DeleteValue(name);
      continue;
    }
    // A file the user put there since is theirs.
    if (digest != recorded) {
      record->DeleteValue(name);
      continue;
    }
    if (::unlink(path.c_str()) == 0) record->DeleteValue(name);
  }
}

void RemoveFonts() { RemoveFonts(FontFolder()); }
