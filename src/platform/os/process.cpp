#include "platform/os/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

extern char** environ;

namespace os {
namespace {

// The environment children get: the copy KeepEnvironmentForChildren took,
// or the process's own.
struct KeptEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;  // into entries, null-terminated
};

KeptEnvironment& Kept() {
  static KeptEnvironment kept;
  return kept;
}

// Set once the copy is complete; the copy never changes afterwards.
std::atomic<bool> g_kept{false};

char** ChildEnvironment() { return g_kept.load() ? Kept().pointers.data() : environ; }

// The value of PATH in the children's environment; nullopt without one.
std::optional<std::string> ChildSearchPath() {
  for (char** entry = ChildEnvironment(); *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PATH=", 5) == 0) return std::string(*entry + 5);
  }
  return std::nullopt;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare program name looked up in the children's PATH, as execvp does
// (an empty entry is the current folder); "" when it is nowhere.
std::string SearchChildPath(const std::string& name) {
  const std::string path = ChildSearchPath().value_or("/bin:/usr/bin");
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(':', start);
    std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// The path posix_spawn is given; "" when a bare name is found nowhere.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') == std::string::npos) {
    struct stat st;
    if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return "./" + program;
    // Looked up here rather than by posix_spawnp, which would search the
    // launcher's own PATH instead of the children's.
    return SearchChildPath(program);
  }
  if (program.front() == '/') return program;
  // The working folder is entered before exec; a relative program must still
  // name the file beside the caller.
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return program;
  cwd.resize(cwd.find('\0'));
  return cwd + "/" + program;
}

void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays unreaped until the launcher ends.
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      size_t count = 0;
      while (i < line.size() && line[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        word.append(count / 2, '\\');
        if (count % 2 == 1) {
          word.push_back('"');
          ++i;
        }
      } else {
        word.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        word.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    word.push_back(c);
    ++i;
  }
  if (inWord) words.push_back(word);
  return words;
}

void KeepEnvironmentForChildren() {
  if (g_kept.load()) return;
  KeptEnvironment& kept = Kept();
  for (char** entry = environ; *entry != nullptr; ++entry) kept.entries.emplace_back(*entry);
  for (std::string& entry : kept.entries) kept.pointers.push_back(entry.data());
  kept.pointers.push_back(nullptr);
  g_kept.store(true);
}

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, int* pid) {
  if (program.empty()) return EINVAL;
  const std::string path = ResolveProgram(program);
  if (path.empty()) return ENOENT;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int err = posix_spawn_file_actions_init(&actions)) return err;
  if (int err = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  int err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (err == 0 && !workingFolder.empty())
    err = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (err == 0) err = posix_spawnattr_setsigmask(&attr, &none);
  if (err == 0) err = posix_spawnattr_setsigdefault(&attr, &all);
  if (err == 0) err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  if (err == 0) {
    err = posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), ChildEnvironment());
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return err;
  ReapInBackground(child);
  if (pid) *pid = child;
  return 0;
}

int MakeExecutable(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EACCES;
  mode_t mode = info.st_mode & 07777;
  if (mode & S_IRUSR) mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  if (mode == (info.st_mode & 07777)) return 0;
  return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

}  // namespace os
