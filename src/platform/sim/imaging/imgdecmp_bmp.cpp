// The decoder's BMP reader, on the same checks as SHLoadDIBitmap.
#include "../gdi/gdi_internal.h"

namespace imgdec {

bool DecodeBmp(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out) {
  BmpLayout p;
  if (size > kMaxBmpFileBytes || CheckBmp(data, static_cast<DWORD>(size), &p) != nullptr || p.width > maxWidth ||
      p.height > maxHeight)
    return false;
  auto bm = gdi::MakeBitmap(p.width, p.height, p.bpp, p.bitfields ? p.masks : nullptr, p.topDown, true);
  if (!bm) return false;
  memcpy(bm->bits, data + p.pixelsAt, static_cast<size_t>(p.stride) * p.height);
  if (p.colorCount != 0) {
    std::vector<RGBQUAD> colors(p.colorCount);
    for (DWORD i = 0; i < p.colorCount; i++) {
      const uint8_t* q = data + p.colorTableAt + 4 * i;
      colors[i] = RGBQUAD{q[0], q[1], q[2], 0};
    }
    gdi::SetColorTable(bm.get(), colors.data(), static_cast<int>(colors.size()));
  }
  out->width = p.width;
  out->height = p.height;
  out->format = PIXMAN_x8r8g8b8;
  out->stride = p.width * 4;
  out->pixels = gdi::ToXrgb(bm.get());
  return true;
}

}  // namespace imgdec
