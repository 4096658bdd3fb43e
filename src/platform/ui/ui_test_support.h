// Test support for the kit's tests: zip archives built in memory, scratch
// folders, and files written into them.
//
//   ScratchFolder dir;
//   std::vector<uint8_t> zip = MakeZip({{"a/b.xml", "<Window/>"}});
//   WriteFile(dir.path() + "/r.zip", zip);
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <stdlib.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/headless_host.h"
#include "platform/ui/headless_loop.h"
#include "platform/ui/image.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/resource_zip.h"

namespace ui_test {

// A zip archive holding `files` (entry name -> bytes), deflated.
inline std::vector<uint8_t> MakeZip(const std::map<std::string, std::string>& files) {
  std::vector<uint8_t> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!src) return out;
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (!z) {
    zip_source_free(src);
    return out;
  }
  for (const auto& [name, data] : files) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  zip_close(z);
  if (zip_source_open(src) == 0) {
    zip_source_seek(src, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<size_t>(size));
      zip_source_read(src, out.data(), out.size());
    }
    zip_source_close(src);
  }
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A folder of the test's own under $TMPDIR, removed with its content.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ui_test_XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fixture for kit tests: thread 0 is the test's thread with a headless
// loop, the headless platform is in force, and the kit's process-wide state
// starts empty and is emptied again afterwards.
class UiTest : public ::testing::Test {
 protected:
  UiTest() : loop_(std::make_shared<ui::HeadlessLoop>()), thread0_(loop_) { Reset(); }
  ~UiTest() override { Reset(); }

  static void Reset() {
    ui::CloseResourceZip();
    ui::ClearFontRegistry();
    ui::SetFontFaceResolver(nullptr);
    ui::ClearGlobalResources();
    ui::ImageCache::Clear();
    ui::MarkupCache::Clear();
    ui::SetTextLookup(nullptr);
    ui::SetGlobalCreateControlCallback(nullptr);
    ui::SetDpiScale(100);
    ui::SetResourcePath(L"");
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  }

  std::shared_ptr<ui::HeadlessLoop> loop_;
  ui::HeadlessLoop::ScopedThread0 thread0_;
};

}  // namespace ui_test
