// Images of the skin: decoded with gdk-pixbuf into Cairo image surfaces
// (premultiplied ARGB) and cached by path, so every control that names a
// file shares one decoded copy until the cache is emptied (a skin reload).
//
//   std::shared_ptr<ui::Image> img =
//       ui::ImageCache::Get("resources/themes/default/public/bk_shadow.png");
//   if (img) ctx.DrawImage(*img, dest, source, corner, 255, false, false);
//
// Outside input: files are read with a size cap (kMaxImageBytes) and images
// wider or taller than kMaxImageSide are refused before their pixels are
// allocated; a file that fails to decode is remembered as missing until the
// cache is emptied, so a bad file is not read again at every paint.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

inline constexpr int kMaxImageSide = 8192;

class Image {
 public:
  // Null when the bytes are not an image of a known format or too large.
  static std::shared_ptr<Image> Decode(std::string_view bytes);
  // An image that owns `surface` (an ARGB32 image surface).
  explicit Image(cairo_surface_t* surface);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
  int width_;
  int height_;
};

class ImageCache {
 public:
  ImageCache() = delete;
  // The image of `path` (read with ui::ReadResource: the archive, else the
  // disk), or null (always for an empty path).
  static std::shared_ptr<Image> Get(const std::string& path);
  static void Clear();
  static size_t size();
};

}  // namespace ui
