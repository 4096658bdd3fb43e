// Test support: a fresh folder per test, removed with everything in it when
// the test ends, and a guard that makes a folder the current directory for
// the guard's lifetime.
//
//   ScratchFolder scratch;
//   WriteFileForTest(scratch.Path("a.bin"), "abc");
//   {
//     CurrentDirectoryGuard inside(scratch.path());
//     ... relative paths now resolve in the scratch folder ...
//   }   // the previous current directory is back
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/launcher-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
      return;
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Make everything writable again so that permission tests clean up too;
    // links are left alone so that nothing outside the folder is touched.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_symlink(ignored)) continue;
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes `bytes` to `path`, making the missing parent folders.
inline void WriteFileForTest(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string ReadFileForTest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& folder) {
    std::error_code ignored;
    previous_ = std::filesystem::current_path(ignored);
    std::filesystem::current_path(folder, ignored);
    EXPECT_FALSE(ignored) << "cannot enter " << folder;
  }
  ~CurrentDirectoryGuard() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

 private:
  std::filesystem::path previous_;
};

// A scratch folder that $XDG_RUNTIME_DIR names for the guard's lifetime (the
// folder of the named locks: the single-instance and the game-instance
// lock), so that a test holding one of them, or a child it starts, never
// meets the locks of tests running beside it in other processes.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() {
    ::chmod(folder_.path().c_str(), 0700);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
  }
  ~PrivateRuntimeFolder() {
    if (old_) ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

 private:
  ScratchFolder folder_;
  std::optional<std::string> old_;
};
