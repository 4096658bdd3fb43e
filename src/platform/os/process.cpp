#include "platform/os/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace os {
namespace {

// The path posix_spawn is given and whether PATH is to be searched.
std::string ResolveProgram(const std::string& program, bool* searchPath) {
  *searchPath = false;
  if (program.find('/') == std::string::npos) {
    struct stat st;
    if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return "./" + program;
    *searchPath = true;
    return program;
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

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, int* pid) {
  if (program.empty()) return EINVAL;
  bool searchPath = false;
  const std::string path = ResolveProgram(program, &searchPath);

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
    err = searchPath ? posix_spawnp(&child, path.c_str(), &actions, &attr, argv.data(), environ)
                     : posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), environ);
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
