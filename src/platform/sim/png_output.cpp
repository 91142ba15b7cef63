// Saving a DC's bitmap or a bitmap as a 24-bit PNG, for hosts and tests to look at.
#include <png.h>

#include "device_control.h"
#include "gdi/gdi_internal.h"

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool SaveAsPng(gdi::Bitmap* bm, const std::string& path, std::string* error) {
  int stride = (bm->width * 3 + 3) & ~3;
  std::vector<uint32_t> rgb(static_cast<size_t>(stride) * bm->height / 4 + 1);
  // pixman's b8g8r8 keeps the bytes in the order R, G, B that PNG wants.
  pixman_image_t* out = pixman_image_create_bits(PIXMAN_b8g8r8, bm->width, bm->height, rgb.data(), stride);
  gdi::PixView view(bm, false);
  pixman_image_composite32(PIXMAN_OP_SRC, view.image(), nullptr, out, 0, 0, 0, 0, 0, 0, bm->width, bm->height);
  pixman_image_unref(out);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bm->width);
  image.height = static_cast<png_uint_32>(bm->height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), stride, nullptr)) {
    std::string why = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return Fail(error, why);
  }
  return true;
}

}  // namespace

namespace simdev {

bool SavePng(HDC hdc, const std::string& path, std::string* error) {
  gdi::Dc* dc = gdi::LookupDc(hdc);
  if (!dc) return Fail(error, "not a device context");
  return SaveAsPng(dc->bitmap, path, error);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error) {
  gdi::Bitmap* bm = gdi::LookupBitmap(bitmap);
  if (!bm) return Fail(error, "not a bitmap");
  return SaveAsPng(bm, path, error);
}

}  // namespace simdev
