// The decoder's BMP reader, on the same checks as SHLoadDIBitmap.
#include "gdi_internal.h"

namespace imgdec {

bool DecodeBmp(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out) {
  bmp::Parsed p;
  if (!bmp::Parse(data, size, &p, nullptr) || p.width > maxWidth || p.height > maxHeight) return false;
  auto bm = gdi::MakeBitmap(p.width, p.height, p.bpp, p.bitfields ? p.masks : nullptr, p.topDown, true);
  if (!bm) return false;
  memcpy(bm->bits, p.pixels, static_cast<size_t>(p.stride) * p.height);
  if (!p.colors.empty()) gdi::SetColorTable(bm.get(), p.colors.data(), static_cast<int>(p.colors.size()));
  out->width = p.width;
  out->height = p.height;
  out->format = PIXMAN_x8r8g8b8;
  out->stride = p.width * 4;
  out->pixels = gdi::ToXrgb(bm.get());
  return true;
}

}  // namespace imgdec
