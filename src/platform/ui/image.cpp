/*
 * Turns encoded image bytes into Cairo surfaces and keeps the results by path. ImageCache::Get
 * returns the stored entry or reads the resource and calls Decode, which feeds a gdk-pixbuf
 * loader, converts the pixels with SurfaceFromPixbuf and hands the surface to an Image that owns
 * it. The cache is a plain map without a lock, so its methods must stay on thread 0.
 */
#include "platform/ui/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <map>

#include "platform/base/thread_check.h"
#include "platform/ui/resource_zip.h"

namespace ui {

namespace {

std::map<std::string, std::shared_ptr<Image>>& Cache() {
  static std::map<std::string, std::shared_ptr<Image>> cache;
  return cache;
}

struct LoaderState {
  bool tooLarge = false;
};

// Called by the loader once the header gives the size; Decode reads the flag after closing the
// loader.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoaderState*>(data);
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    state->tooLarge = true;
    // Keeps the loader from allocating the full size; the result is dropped.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

// Returns a new surface that the caller owns, or null for anything but 8-bit samples in 3 or 4
// channels.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
  int w = gdk_pixbuf_get_width(pixbuf);
  int h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int dstStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<size_t>(y) * srcStride;
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int x = 0; x < w; ++x) {
      uint32_t r = s[0], g = s[1], b = s[2];
      // Without an alpha channel the pixel counts as opaque. Adding 127 below rounds to nearest:
      // 201 at alpha 128 gives 25855 / 255 = 101, where plain division would give 100.
      uint32_t a = alpha ? s[3] : 255;
      s += channels;
      // Cairo wants premultiplied colour.
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

std::shared_ptr<Image> Image::Decode(std::string_view bytes) {
  NBASE_CHECK_THREAD(0);
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  LoaderState state;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &state);
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // The loader must be closed even when the write failed, so the close stands before "&& ok" and
  // is not skipped.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  std::shared_ptr<Image> image;
  // An oversized image may have loaded well as 1 x 1, so ok alone is not enough.
  if (ok && !state.tooLarge) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      if (cairo_surface_t* surface = SurfaceFromPixbuf(pixbuf)) image = std::make_shared<Image>(surface);
    }
  }
  g_object_unref(loader);
  return image;
}

Image::Image(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {
  NBASE_CHECK_THREAD(0);
}

Image::~Image() {
  // No thread check: the image cache is process-wide and may free its images
  // at exit, after thread 0 has ended.
  cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> ImageCache::Get(const std::string& path) {
  NBASE_CHECK_THREAD(0);
  if (path.empty()) return nullptr;
  auto it = Cache().find(path);
  if (it != Cache().end()) return it->second;
  std::string bytes;
  std::shared_ptr<Image> image;
  if (ReadResource(path, kMaxImageBytes, &bytes) == ResourceError::kOk) image = Image::Decode(bytes);
  Cache()[path] = image;
  return image;
}

// Images still held elsewhere live on through their shared_ptr; the next Get of a path reads and
// decodes it anew.
void ImageCache::Clear() {
  NBASE_CHECK_THREAD(0);
  Cache().clear();
}

// Counts paths that failed to load as well, since Get stores their null.
size_t ImageCache::size() {
  NBASE_CHECK_THREAD(0);
  return Cache().size();
}

}  // namespace ui
