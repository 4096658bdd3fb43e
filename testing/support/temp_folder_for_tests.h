// Test support for the platform layer's file tests: a fresh folder under
// /tmp, removed with everything in it when the test ends, and small file
// helpers inside it.
//
//   TempFolderForTests folder("file-faults");
//   TempFolderForTests::Write(folder.Path("a.bin"), "abc");
//   EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin"});
//
// Thread rules: the test's own thread. Header-only so that it never becomes
// part of the platform library.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class TempFolderForTests {
 public:
  explicit TempFolderForTests(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
    dir_ = pattern;
  }
  ~TempFolderForTests() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempFolderForTests(const TempFolderForTests&) = delete;
  TempFolderForTests& operator=(const TempFolderForTests&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in the folder, sorted: no temporary file may stay behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path dir_;
};
