// The decoder's PNG reader (libpng's simplified API); transparency by the decoder's one rule.
#include <png.h>

#include "alpha_over_white.h"
#include "../gdi/gdi_internal.h"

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
  // Bytes B, G, R, A per pixel with straight alpha, which pixman has no format for.
  image.format = PNG_FORMAT_BGRA;
  out->pixels.assign(static_cast<size_t>(w) * h, 0);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), w * 4, nullptr)) {
    png_image_free(&image);
    out->pixels.clear();
    return false;
  }
  BlendOverWhite(reinterpret_cast<BYTE*>(out->pixels.data()), static_cast<unsigned long>(out->pixels.size()));
  out->width = w;
  out->height = h;
  out->stride = w * 4;
  out->format = PIXMAN_x8r8g8b8;
  return true;
}

}  // namespace imgdec
