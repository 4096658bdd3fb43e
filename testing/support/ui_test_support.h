// Test support for the kit's tests: zip archives built in memory, scratch
// folders, files and PNG images written into them, and shown windows built
// from markup.
//
//   ScratchFolder dir;
//   std::vector<uint8_t> zip = MakeZip({{"a/b.xml", "<Window/>"}});
//   WriteFile(dir.path() + "/r.zip", zip);
//
// Thread rules: used from the test's own thread only. Header-only so that it
// never becomes part of a product library.
#pragma once

#include <cairo.h>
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
#include "platform/ui/host/headless_host.h"
#include "platform/ui/host/headless_loop.h"
#include "platform/ui/image.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/ui_environment.h"
#include "platform/ui/window.h"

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

// A shown window on the headless host, without shadow, `size` client
// pixels, whose root is built from `markup` (a `Window` document's body:
// one control element).
inline std::unique_ptr<ui::Window> MakeWindow(const std::string& markup, ui::Size size,
                                              ui::Window* owner = nullptr) {
  auto window = std::make_unique<ui::Window>();
  if (!window->Create(owner, L"test")) return nullptr;
  window->SetShadowAttached(false);
  window->SetInitSize(size.cx, size.cy, false);
  std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse("<Window>" + markup + "</Window>");
  EXPECT_TRUE(doc) << markup;
  if (doc) window->AttachRoot(ui::BuildRootFromMarkup(*doc, {}, window.get()));
  window->ShowWindow();
  return window;
}

// The centre of a control's rectangle.
inline ui::Point CenterOf(const ui::Control* c) {
  const ui::Rect& r = c->GetPos();
  return ui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A PNG of `size` filled with `argb`, with a `corner`-pixel frame of
// `cornerArgb` when corner > 0, written to `path`.
inline void WritePng(const std::string& path, ui::Size size, uint32_t argb, int corner = 0,
                     uint32_t cornerArgb = 0) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
  cairo_t* cr = cairo_create(s);
  auto set = [cr](uint32_t c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
  };
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (corner > 0) {
    set(cornerArgb);
    cairo_paint(cr);
    set(argb);
    cairo_rectangle(cr, corner, corner, size.cx - 2 * corner, size.cy - 2 * corner);
    cairo_fill(cr);
  } else {
    set(argb);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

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
    ui::ResetUiEnvironment();
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  }

  std::shared_ptr<ui::HeadlessLoop> loop_;
  ui::HeadlessLoop::ScopedThread0 thread0_;
};

}  // namespace ui_test
