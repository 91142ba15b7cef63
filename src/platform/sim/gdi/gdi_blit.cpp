// Copies between bitmaps: BitBlt, StretchBlt, the colour-keyed TransparentImage, and FillRect.
// Negative widths and heights are refused (FALSE) rather than mirrored.
#include <algorithm>

#include "../call_timer.h"
#include "gdi_internal.h"

namespace gdi {
namespace {

struct Span {
  int dst, src, len;
};

// Clips one axis of an unscaled copy to both bitmaps.
bool ClipAxis(int dst, int src, int len, int dstSize, int srcSize, Span* out) {
  int64_t d = dst, s = src, n = len;
  if (s < 0) { d -= s; n += s; s = 0; }
  if (d < 0) { s -= d; n += d; d = 0; }
  n = std::min({n, int64_t(srcSize) - s, int64_t(dstSize) - d});
  if (n <= 0) return false;
  *out = {static_cast<int>(d), static_cast<int>(s), static_cast<int>(n)};
  return true;
}

void SetScale(pixman_image_t* image, int dx, int dy, int dw, int dh, double sx, double sy, int sw, int sh) {
  pixman_transform_t t = ScaleTransform(dx, dy, dw, dh, sx, sy, sw, sh);
  pixman_image_set_transform(image, &t);
  pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

void ClearScale(pixman_image_t* image) { pixman_image_set_transform(image, nullptr); }

// Whether a destination rectangle touches the bitmap at all; one that does not draws nothing.
bool ReachesBitmap(const Bitmap* dst, int x, int y, int w, int h) {
  return int64_t(x) + w > 0 && int64_t(y) + h > 0 && x < dst->width && y < dst->height;
}

// pixman's 16.16 transforms and its 32-bit regions hold coordinates well below 32768: a scaled
// copy reaching past them is refused rather than computed with overflowing sums.
bool FitsPixman(int x, int y, int w, int h) {
  for (int64_t v : {int64_t(x), int64_t(y), int64_t(x) + w, int64_t(y) + h})
    if (v <= -16384 || v >= 16384) return false;
  return true;
}

// An unscaled keyed copy clipped to the destination in 64 bits, the source moved with it; false
// when nothing of it is left.
bool ClipUnscaled(const Bitmap* dst, int* x, int* y, int* w, int* h, int* sx, int* sy) {
  const int64_t x0 = std::max<int64_t>(*x, 0), y0 = std::max<int64_t>(*y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(*x) + *w, dst->width), y1 = std::min<int64_t>(int64_t(*y) + *h, dst->height);
  if (x0 >= x1 || y0 >= y1) return false;
  const int64_t nsx = int64_t(*sx) + (x0 - *x), nsy = int64_t(*sy) + (y0 - *y);
  // A source that far out holds no pixel: everything there is transparent.
  if (nsx <= -(int64_t(1) << 30) || nsx >= (int64_t(1) << 30) || nsy <= -(int64_t(1) << 30) || nsy >= (int64_t(1) << 30))
    return false;
  *x = int(x0), *y = int(y0), *w = int(x1 - x0), *h = int(y1 - y0), *sx = int(nsx), *sy = int(nsy);
  return true;
}

Bitmap* DcBitmap(HDC hdc) {
  Dc* dc = LookupDc(hdc);
  return dc ? dc->bitmap : nullptr;
}

// A copy of part of a bitmap, for copies whose source and destination are the same pixels.
std::unique_ptr<Bitmap> CopyOf(Bitmap* bm) {
  auto copy = MakeLike(*bm, bm->width, bm->height);
  if (!copy) return nullptr;
  for (int y = 0; y < bm->height; y++) memcpy(copy->Row(y), bm->Row(y), bm->stride);
  return copy;
}

bool UnscaledCopy(Bitmap* dst, int x, int y, int w, int h, Bitmap* src, int sx, int sy) {
  Span cx, cy;
  if (!ClipAxis(x, sx, w, dst->width, src->width, &cx) || !ClipAxis(y, sy, h, dst->height, src->height, &cy))
    return true;
  // Same layout in whole bytes: rows are copied as they stand, in one block when they are contiguous
  // (glibc's memcpy outruns pixman_blt here by about two to one).
  if (dst->format == src->format && dst->bpp >= 16 && src != dst) {
    size_t bytes = static_cast<size_t>(dst->bpp / 8);
    size_t rowBytes = bytes * cx.len;
    if (cx.src == 0 && cx.dst == 0 && rowBytes == static_cast<size_t>(src->stride) && src->stride == dst->stride &&
        src->topDown == dst->topDown) {
      int first = src->topDown ? 0 : cy.len - 1;  // the row at the lowest address
      memcpy(dst->Row(cy.dst + first), src->Row(cy.src + first), rowBytes * cy.len);
      return true;
    }
    for (int i = 0; i < cy.len; i++)
      memcpy(dst->Row(cy.dst + i) + bytes * cx.dst, src->Row(cy.src + i) + bytes * cx.src, rowBytes);
    return true;
  }
  PixView from(src, false);
  PixView to(dst, true);
  pixman_image_composite32(PIXMAN_OP_SRC, from.image(), nullptr, to.image(), cx.src, cy.src, 0, 0, cx.dst, cy.dst,
                           cx.len, cy.len);
  to.Commit();
  return true;
}

bool ScaledCopy(Bitmap* dst, int x, int y, int w, int h, Bitmap* src, int sx, int sy, int sw, int sh) {
  PixView from(src, false);
  PixView to(dst, true);
  bool inside = sx >= 0 && sy >= 0 && int64_t(sx) + sw <= src->width && int64_t(sy) + sh <= src->height;
  SetScale(from.image(), x, y, w, h, sx, sy, sw, sh);
  // Outside the source pixman samples transparent black; OVER leaves the destination there.
  pixman_image_composite32(inside ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, from.image(), nullptr, to.image(), x, y, 0, 0, x,
                           y, w, h);
  ClearScale(from.image());
  to.Commit();
  return true;
}

// Opaque (0xFF) where the source pixel differs from the key, 0 where it matches or lies outside.
void BuildKeyMask(const Bitmap& src, int sx, int sy, int sw, int sh, COLORREF key, uint8_t* mask, int maskStride) {
  int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
  int x1 = static_cast<int>(std::min<int64_t>(int64_t(sx) + sw, src.width));
  int y1 = static_cast<int>(std::min<int64_t>(int64_t(sy) + sh, src.height));
  if (x0 >= x1 || y0 >= y1) return;
  // The key is compared in the source's own layout: in 565, 0xFF00FF is 0xF81F.
  uint32_t k = EncodePixel(src, key);
  bool indexKey[256] = {};
  if (src.bpp <= 8) {
    for (size_t i = 0; i < src.colors.size(); i++)
      indexKey[i] = RGB(src.colors[i].rgbRed, src.colors[i].rgbGreen, src.colors[i].rgbBlue) == (key & 0xFFFFFF);
  }
  for (int y = y0; y < y1; y++) {
    const uint8_t* row = src.Row(y);
    uint8_t* m = mask + static_cast<size_t>(y - sy) * maskStride - sx;
    switch (src.bpp) {
      case 16: {
        // Rows start 4-byte aligned, so the pixels can be read as 16-bit units; the loop vectorises.
        auto key16 = static_cast<uint16_t>(k);
        const uint16_t* __restrict in = reinterpret_cast<const uint16_t*>(row) + x0;
        uint8_t* __restrict o = m + x0;
        int n = x1 - x0;
        for (int i = 0; i < n; i++) o[i] = static_cast<uint8_t>(-(in[i] != key16));
        break;
      }
      case 24:
        for (int x = x0; x < x1; x++) {
          const uint8_t* p = row + 3 * x;
          uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
          m[x] = v == k ? 0 : 0xFF;
        }
        break;
      case 32:
        for (int x = x0; x < x1; x++) {
          uint32_t v;
          memcpy(&v, row + 4 * x, 4);
          m[x] = (v & 0xFFFFFF) == k ? 0 : 0xFF;
        }
        break;
      default:
        for (int x = x0; x < x1; x++) {
          unsigned index = src.bpp == 8 ? row[x]
                           : src.bpp == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                          : (row[x >> 3] >> (7 - (x & 7))) & 1;
          m[x] = indexKey[index] ? 0 : 0xFF;
        }
        break;
    }
  }
}

}  // namespace

pixman_transform_t ScaleTransform(int dx, int dy, int dw, int dh, double sx, double sy, int sw, int sh) {
  double kx = double(sw) / dw, ky = double(sh) / dh;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(kx);
  t.matrix[0][2] = pixman_double_to_fixed(sx - dx * kx);
  t.matrix[1][1] = pixman_double_to_fixed(ky);
  t.matrix[1][2] = pixman_double_to_fixed(sy - dy * ky);
  return t;
}

}  // namespace gdi

using namespace gdi;

extern "C" CESIM_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  simdev::detail::CallTimer timing;
  Bitmap* dst = DcBitmap(hdc);
  Bitmap* src = DcBitmap(hdcSrc);
  if (!dst || !src || rop != SRCCOPY || cx < 0 || cy < 0) return FALSE;
  if (src == dst) {
    auto copy = CopyOf(src);
    return copy && UnscaledCopy(dst, x, y, cx, cy, copy.get(), x1, y1);
  }
  return UnscaledCopy(dst, x, y, cx, cy, src, x1, y1);
}

extern "C" CESIM_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                     int ySrc, int wSrc, int hSrc, DWORD rop) {
  simdev::detail::CallTimer timing;
  Bitmap* dst = DcBitmap(hdcDest);
  Bitmap* src = DcBitmap(hdcSrc);
  if (!dst || !src || rop != SRCCOPY || wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  std::unique_ptr<Bitmap> copy;
  if (src == dst) {
    copy = CopyOf(src);
    if (!copy) return FALSE;
    src = copy.get();
  }
  if (wDest == wSrc && hDest == hSrc) return UnscaledCopy(dst, xDest, yDest, wDest, hDest, src, xSrc, ySrc);
  if (!ReachesBitmap(dst, xDest, yDest, wDest, hDest)) return TRUE;
  if (!FitsPixman(xDest, yDest, wDest, hDest) || !FitsPixman(xSrc, ySrc, wSrc, hSrc)) return FALSE;
  return ScaledCopy(dst, xDest, yDest, wDest, hDest, src, xSrc, ySrc, wSrc, hSrc);
}

extern "C" CESIM_API BOOL TransparentImage(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HANDLE hSource,
                                           int xSrc, int ySrc, int wSrc, int hSrc, COLORREF crTransparent) {
  simdev::detail::CallTimer timing;
  Bitmap* dst = DcBitmap(hdcDest);
  Bitmap* src = DcBitmap(static_cast<HDC>(hSource));
  if (!src) src = LookupBitmap(hSource);
  if (!dst || !src || wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  if (int64_t(wSrc) * hSrc > (int64_t(64) << 20)) return FALSE;
  if (!ReachesBitmap(dst, xDest, yDest, wDest, hDest)) return TRUE;
  const bool unscaled = wDest == wSrc && hDest == hSrc;
  if (unscaled) {
    if (!ClipUnscaled(dst, &xDest, &yDest, &wDest, &hDest, &xSrc, &ySrc)) return TRUE;
    wSrc = wDest;
    hSrc = hDest;
  } else if (!FitsPixman(xDest, yDest, wDest, hDest) || !FitsPixman(xSrc, ySrc, wSrc, hSrc)) {
    return FALSE;
  }
  std::unique_ptr<Bitmap> copy;
  if (src == dst) {
    copy = CopyOf(src);
    if (!copy) return FALSE;
    src = copy.get();
  }
  if (KeyedCopyDirect(dst, xDest, yDest, wDest, hDest, *src, xSrc, ySrc, wSrc, hSrc, crTransparent)) return TRUE;
  int maskStride = (wSrc + 3) & ~3;
  std::vector<uint32_t> maskBits(static_cast<size_t>(maskStride) * hSrc / 4 + 1);
  auto* maskBytes = reinterpret_cast<uint8_t*>(maskBits.data());
  BuildKeyMask(*src, xSrc, ySrc, wSrc, hSrc, crTransparent, maskBytes, maskStride);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, wSrc, hSrc, maskBits.data(), maskStride);
  PixView from(src, false);
  PixView to(dst, true);
  if (unscaled) {
    pixman_image_composite32(PIXMAN_OP_OVER, from.image(), mask, to.image(), xSrc, ySrc, 0, 0, xDest, yDest, wDest,
                             hDest);
  } else {
    SetScale(from.image(), xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
    SetScale(mask, xDest, yDest, wDest, hDest, 0, 0, wSrc, hSrc);
    pixman_image_composite32(PIXMAN_OP_OVER, from.image(), mask, to.image(), xDest, yDest, xDest, yDest, xDest, yDest,
                             wDest, hDest);
    ClearScale(from.image());
  }
  pixman_image_unref(mask);
  to.Commit();
  return TRUE;
}

extern "C" CESIM_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  simdev::detail::CallTimer timing;
  Dc* dc = LookupDc(hDC);
  auto* brush = LookupAs<Brush>(hbr, OBJ_BRUSH);
  if (!dc || !lprc || !brush) return 0;
  // Clipped to the bitmap first, in 64 bits, so no side of the rectangle overflows a width.
  Bitmap* bm = dc->bitmap;
  const int64_t left = std::max<int64_t>(lprc->left, 0), top = std::max<int64_t>(lprc->top, 0);
  const int64_t right = std::min<int64_t>(lprc->right, bm->width), bottom = std::min<int64_t>(lprc->bottom, bm->height);
  if (!brush->hollow && right > left && bottom > top)
    FillBitmapRect(bm, int(left), int(top), int(right - left), int(bottom - top), brush->color);
  return 1;
}
