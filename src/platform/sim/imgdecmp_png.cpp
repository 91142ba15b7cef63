// The decoder's PNG reader (libpng's simplified API); transparency is composited over white.
#include <png.h>

#include "gdi_internal.h"

namespace imgdec {

bool DecodePng(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  if (image.width > 0x7FFFFFFF || image.height > 0x7FFFFFFF || !Plausible(w, h, size, maxWidth, maxHeight)) {
    png_image_free(&image);
    return false;
  }
  // Three bytes B, G, R per pixel: pixman's r8g8b8 on a little-endian machine.
  image.format = PNG_FORMAT_BGR;
  int stride = (w * 3 + 3) & ~3;
  out->pixels.assign(static_cast<size_t>(stride) * h / 4 + 1, 0);
  png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, out->pixels.data(), stride, nullptr)) {
    png_image_free(&image);
    out->pixels.clear();
    return false;
  }
  out->width = w;
  out->height = h;
  out->stride = stride;
  out->format = PIXMAN_r8g8b8;
  return true;
}

}  // namespace imgdec
