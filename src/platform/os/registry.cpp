/*
 * Maps registry-style keys and values onto Linux sources: Open turns a path into a normalised key
 * and a kind, and the read and write methods then branch on that kind. System kinds parse a file
 * or the uname result on each read, the Run kind keeps one desktop entry per value, and the
 * remaining keys share a single text file that is parsed whole and, for a change, rewritten whole.
 * A key caches no contents, so a read sees the files as they are then. Changes to the shared file
 * hold one process-wide mutex from load to write.
 */
#include "platform/os/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/os/durable_file.h"
#include "platform/os/scoped_fd.h"
#include "platform/os/wide_text.h"

namespace os {
namespace {

constexpr char kMachineIdPath[] = "/etc/machine-id";
constexpr char kCpuinfoPath[] = "/proc/cpuinfo";

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  return AsciiLower(a) == AsciiLower(b);
}

bool HasControl(const std::string& text) {
  // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative and count
  // as below 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The key path without outer separators, in ASCII lower case; nothing for an
// empty path or one with control characters.
std::optional<std::string> NormalizeKey(const std::wstring& path) {
  std::string key = AsciiLower(WideToUtf8(path));
  size_t begin = key.find_first_not_of('\\');
  if (begin == std::string::npos || HasControl(key)) return std::nullopt;
  size_t end = key.find_last_not_of('\\');
  return key.substr(begin, end - begin + 1);
}

// The folder that holds the user's configuration, or "" when there is none.
std::string ConfigRoot() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored and HOME is tried instead, so the result never depends on the
  // current folder.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  return "";
}

enum class ReadResult { kOk, kMissing, kError };

ReadResult ReadFileText(const std::string& path, std::string* text) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kError;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ReadFull(fd.get(), buffer, sizeof buffer);
    if (n < 0) return ReadResult::kError;
    bytes.append(buffer, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buffer) break;
  }
  *text = std::move(bytes);
  return ReadResult::kOk;
}

bool MakeFolders(const std::string& folder) {
  // Starts at 1 so that a leading slash yields no empty name: /a/b stops at 2 and 4 and makes /a,
  // then /a/b. Folders already there are accepted.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    if (::mkdir(folder.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Replaces `path` durably, making its folder first.
bool WriteConfigFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || !MakeFolders(path.substr(0, slash))) return false;
  DurableFile file;
  int error = file.Begin(path);
  if (error == 0) error = file.SetMode(0644);
  if (error == 0) error = file.Write(bytes.data(), bytes.size());
  if (error == 0) error = file.Commit();
  return error == 0;
}

// ---- The store file: one value a line, "key\tname\tvalue", each field with
// "\", tab, line feed and carriage return escaped.

struct StoreEntry {
  std::string key;
  std::string name;
  std::string value;
};

std::mutex& StoreMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string StorePath() {
  std::string root = ConfigRoot();
  return root.empty() ? "" : root + "/varnholt-launcher/registry";
}

// Leaves no raw tab or line feed in a field, which lets ParseStore cut lines and fields before it
// unescapes them. The backslash needs its own escape: C:\temp stored as it stands would come back
// with a tab after the colon.
std::string EscapeField(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool UnescapeField(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *out += '\\'; break;
      case 't': *out += '\t'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

// Lines that do not parse are passed over.
std::vector<StoreEntry> ParseStore(const std::string& text) {
  std::vector<StoreEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t tab1 = line.find('\t');
    // Without a first tab the second is npos too, so the next test rejects every line that does
    // not hold exactly two tabs.
    size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos) continue;
    StoreEntry entry;
    if (UnescapeField(line.substr(0, tab1), &entry.key) &&
        UnescapeField(line.substr(tab1 + 1, tab2 - tab1 - 1), &entry.name) &&
        UnescapeField(line.substr(tab2 + 1), &entry.value)) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::string SerializeStore(const std::vector<StoreEntry>& entries) {
  std::string text;
  for (const StoreEntry& e : entries) {
    text += EscapeField(e.key) + '\t' + EscapeField(e.name) + '\t' + EscapeField(e.value) + '\n';
  }
  return text;
}

// Reads the store for a change; false when it exists but cannot be read, so
// that a write never replaces values it could not see.
bool LoadStoreForChange(const std::string& path, std::vector<StoreEntry>* entries) {
  std::string text;
  ReadResult result = ReadFileText(path, &text);
  // A missing file leaves the text empty and so gives an empty list, from which the first write
  // creates the store.
  if (result == ReadResult::kError) return false;
  *entries = ParseStore(text);
  return true;
}

std::vector<StoreEntry>::iterator FindEntry(std::vector<StoreEntry>& entries,
                                            const std::string& key, const std::string& name) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // Keys are compared exactly because path_ and the stored keys written from it are already in
    // lower case; names keep the spelling they were first stored with.
    if (it->key == key && EqualsIgnoreCase(it->name, name)) return it;
  }
  return entries.end();
}

// ---- Run values as XDG autostart entries.

std::string AutostartPath(const std::string& name) {
  // A slash would lead out of the autostart folder, and a line feed would break the Name line that
  // WriteText builds from the same name.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      HasControl(name)) {
    return "";
  }
  std::string root = ConfigRoot();
  return root.empty() ? "" : root + "/autostart/" + name + ".desktop";
}

// The desktop entry format's escapes of a string value.
std::string EscapeDesktopString(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

std::string UnescapeDesktopString(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end is kept as it stands, and so is one before an unknown letter,
    // together with that letter.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += text[i];
    }
  }
  return out;
}

// The program as the one quoted argument of an Exec line: '"', '`', '$' and
// '\' escaped with '\', '%' doubled, then the string escapes applied.
std::string ExecLineFor(const std::string& program) {
  // For /a$b% the quoted form is "/a\$b%%", and the string escapes then double the backslash:
  // "/a\\$b%%". ProgramFromExecLine undoes the two layers in reverse order.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return EscapeDesktopString(quoted);
}

// The program of an Exec line holding one quoted argument; any other line as
// it stands (string escapes undone).
std::string ProgramFromExecLine(const std::string& line) {
  std::string exec = UnescapeDesktopString(line);
  if (exec.size() < 2 || exec.front() != '"') return exec;
  std::string program;
  for (size_t i = 1; i < exec.size(); ++i) {
    char c = exec[i];
    // A bare quote before the last character means that more follows the program, so the whole
    // line is returned rather than a part of it.
    if (c == '"') return i + 1 == exec.size() ? program : exec;
    if (c == '\\' && i + 1 < exec.size()) c = exec[++i];
    else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
    program += c;
  }
  return exec;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The Exec line of the "[Desktop Entry]" group; false when there is none or
// the entry is turned off.
bool ReadAutostartExec(const std::string& text, std::string* exec) {
  // The scan goes on after Exec is found, because a line that turns the entry off may follow it.
  // Lines of other groups are ignored, and of several Exec lines the first counts. The output may
  // be set even when the result is false.
  bool inEntry = false, found = false, off = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (key == "Exec" && !found) {
      *exec = value;
      found = true;
    } else if ((key == "Hidden" && value == "true") ||
               (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      off = true;
    }
  }
  return found && !off;
}

// ---- System-served values.

KernelVersion CurrentKernelVersion() {
  struct utsname names;
  if (::uname(&names) != 0) return {};
  return KernelVersionFromRelease(names.release);
}

}  // namespace

std::optional<std::string> MachineGuidFromMachineId(const std::string& machineId) {
  std::string id = machineId;
  // Drops one line feed at most; any other extra character fails the length or digit test.
  if (!id.empty() && id.back() == '\n') id.pop_back();
  if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  id = AsciiLower(id);
  // The cuts fall at 8, 12, 16 and 20: 0123456789abcdef0123456789abcdef becomes
  // 01234567-89ab-cdef-0123-456789abcdef.
  return id.substr(0, 8) + '-' + id.substr(8, 4) + '-' + id.substr(12, 4) + '-' +
         id.substr(16, 4) + '-' + id.substr(20);
}

std::optional<std::string> CpuNameFromCpuinfo(const std::string& cpuinfo) {
  size_t start = 0;
  while (start < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', start);
    if (end == std::string::npos) end = cpuinfo.size();
    std::string line = cpuinfo.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos || Trim(line.substr(0, colon)) != "model name") continue;
    size_t value = colon + 1;
    // Just one blank goes, and further ones belong to the value. With the colon at the end of the
    // line, value equals the length and substr gives an empty text, not an absent one.
    if (value < line.size() && line[value] == ' ') ++value;
    return line.substr(value);
  }
  return std::nullopt;
}

// The helpers share pos and move it forward, so they must be called in this order, and the first
// failure ends the parse: 5.15 gives 5 and 15 and leaves build unset.
KernelVersion KernelVersionFromRelease(const std::string& release) {
  KernelVersion version;
  size_t pos = 0;
  auto digits = [&]() -> std::optional<std::string> {
    size_t end = release.find_first_not_of("0123456789", pos);
    if (end == std::string::npos) end = release.size();
    if (end == pos) return std::nullopt;
    std::string text = release.substr(pos, end - pos);
    pos = end;
    return text;
  };
  auto number = [&]() -> std::optional<uint32_t> {
    std::optional<std::string> text = digits();
    if (!text) return std::nullopt;
    uint64_t value = 0;
    for (char c : *text) {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      // Tested after each digit, so value never comes near the 64-bit limit: 4294967295 passes and
      // 4294967296 is refused.
      if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
  };
  auto dot = [&]() {
    if (pos >= release.size() || release[pos] != '.') return false;
    ++pos;
    return true;
  };
  if (!(version.major = number()) || !dot()) return version;
  if (!(version.minor = number()) || !dot()) return version;
  version.build = digits();
  return version;
}

std::optional<RegistryKey> RegistryKey::Open(const std::wstring& path, RegistryAccess access) {
  std::optional<std::string> key = NormalizeKey(path);
  if (!key) return std::nullopt;
  // Unrecognised keys fall to the store and open without any look at the file, so success here
  // does not mean that a value exists.
  Kind kind = Kind::kStore;
  if (*key == "software\\microsoft\\cryptography") kind = Kind::kCryptography;
  else if (*key == "software\\microsoft\\windows nt\\currentversion") kind = Kind::kCurrentVersion;
  else if (*key == "hardware\\description\\system\\centralprocessor\\0") kind = Kind::kProcessor;
  else if (*key == AsciiLower(WideToUtf8(kRunKey)) || *key == AsciiLower(WideToUtf8(kRunKeyWow64)))
    kind = Kind::kRun;
  bool systemServed = kind != Kind::kStore && kind != Kind::kRun;
  // WriteText and DeleteValue rely on this refusal: past their access check they expect only the
  // Run and store kinds.
  if (systemServed && access == RegistryAccess::kWrite) return std::nullopt;
  return RegistryKey(kind, *key, access);
}

bool RegistryKey::ReadText(const std::string& name, std::string* text) const {
  std::string bytes;
  std::optional<std::string> value;
  switch (kind_) {
    case Kind::kCryptography:
      if (EqualsIgnoreCase(name, "MachineGuid") &&
          ReadFileText(kMachineIdPath, &bytes) == ReadResult::kOk) {
        value = MachineGuidFromMachineId(bytes);
      }
      break;
    case Kind::kCurrentVersion:
      if (EqualsIgnoreCase(name, "CurrentBuild")) value = CurrentKernelVersion().build;
      break;
    case Kind::kProcessor:
      if (EqualsIgnoreCase(name, "ProcessorNameString") &&
          ReadFileText(kCpuinfoPath, &bytes) == ReadResult::kOk) {
        value = CpuNameFromCpuinfo(bytes);
      }
      break;
    // path_ plays no part here, so both Run keys reach the same entries, and a value written
    // through one can be read through the other.
    case Kind::kRun: {
      std::string path = AutostartPath(name), exec;
      if (!path.empty() && ReadFileText(path, &bytes) == ReadResult::kOk &&
          ReadAutostartExec(bytes, &exec)) {
        value = ProgramFromExecLine(exec);
      }
      break;
    }
    case Kind::kStore: {
      std::string path = StorePath();
      // No lock is taken: WriteConfigFile replaces the file instead of editing it in place, so a
      // reader gets the old or the new contents.
      if (path.empty() || ReadFileText(path, &bytes) != ReadResult::kOk) break;
      std::vector<StoreEntry> entries = ParseStore(bytes);
      auto it = FindEntry(entries, path_, name);
      if (it != entries.end()) value = it->value;
      break;
    }
  }
  if (!value) return false;
  *text = std::move(*value);
  return true;
}

bool RegistryKey::ReadDword(const std::string& name, uint32_t* value) const {
  if (kind_ != Kind::kCurrentVersion) return false;
  KernelVersion version = CurrentKernelVersion();
  std::optional<uint32_t> number;
  if (EqualsIgnoreCase(name, "CurrentMajorVersionNumber")) number = version.major;
  else if (EqualsIgnoreCase(name, "CurrentMinorVersionNumber")) number = version.minor;
  if (!number) return false;
  *value = *number;
  return true;
}

bool RegistryKey::WriteText(const std::string& name, const std::string& text) const {
  if (access_ != RegistryAccess::kWrite) return false;
  if (kind_ == Kind::kRun) {
    std::string path = AutostartPath(name);
    // The escaping handles only the backslash, so a line feed in the text would add lines of its
    // own to the entry.
    if (path.empty() || HasControl(text)) return false;
    // The file is written whole, so an entry that had been turned off is on again afterwards.
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(name) +
                        "\nExec=" + ExecLineFor(text) + "\nX-GNOME-Autostart-enabled=true\n";
    return WriteConfigFile(path, entry);
  }
  std::string path = StorePath();
  // Held from load to write; otherwise two threads could start from the same old list and the
  // later write would drop the other's value.
  std::lock_guard<std::mutex> lock(StoreMutex());
  std::vector<StoreEntry> entries;
  if (path.empty() || !LoadStoreForChange(path, &entries)) return false;
  auto it = FindEntry(entries, path_, name);
  if (it != entries.end()) it->value = text;
  else entries.push_back({path_, name, text});
  return WriteConfigFile(path, SerializeStore(entries));
}

bool RegistryKey::DeleteValue(const std::string& name) const {
  if (access_ != RegistryAccess::kWrite) return false;
  if (kind_ == Kind::kRun) {
    std::string path = AutostartPath(name);
    // The entry is not parsed, so one that ReadText reports as missing because it is turned off is
    // still removed.
    return !path.empty() && ::unlink(path.c_str()) == 0;
  }
  std::string path = StorePath();
  std::lock_guard<std::mutex> lock(StoreMutex());
  std::vector<StoreEntry> entries;
  if (path.empty() || !LoadStoreForChange(path, &entries)) return false;
  auto it = FindEntry(entries, path_, name);
  if (it == entries.end()) return false;
  entries.erase(it);
  return WriteConfigFile(path, SerializeStore(entries));
}

}  // namespace os
