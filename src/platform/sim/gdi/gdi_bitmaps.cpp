// Bitmaps: device bitmaps, DIB sections, their pixel layouts and pixman's view of them.
#include <algorithm>

#include "device_control.h"
#include "gdi_internal.h"
#include "fault_injection.h"

namespace gdi {
namespace {

bool MasksAre(const DWORD* m, DWORD r, DWORD g, DWORD b) { return m[0] == r && m[1] == g && m[2] == b; }

// pixman's name for a layout; 0 for 1 and 4 bits; false for a layout we cannot draw.
bool FormatFor(int bpp, const DWORD* masks, pixman_format_code_t* out) {
  switch (bpp) {
    case 1:
    case 4:
      *out = pixman_format_code_t(0);
      return !masks;
    case 8:
      *out = PIXMAN_c8;
      return !masks;
    case 16:
      if (!masks || MasksAre(masks, 0x7C00, 0x03E0, 0x001F)) *out = PIXMAN_x1r5g5b5;
      else if (MasksAre(masks, 0xF800, 0x07E0, 0x001F)) *out = PIXMAN_r5g6b5;
      else if (MasksAre(masks, 0x001F, 0x07E0, 0xF800)) *out = PIXMAN_b5g6r5;
      else return false;
      return true;
    case 24:
      *out = PIXMAN_r8g8b8;
      return !masks;
    case 32:
      if (!masks || MasksAre(masks, 0xFF0000, 0x00FF00, 0x0000FF)) *out = PIXMAN_x8r8g8b8;
      else if (MasksAre(masks, 0x0000FF, 0x00FF00, 0xFF0000)) *out = PIXMAN_x8b8g8r8;
      else return false;
      return true;
    default:
      return false;
  }
}

uint8_t Expand(uint32_t v, int bits) {
  // Bit replication, as pixman widens a channel.
  uint32_t x = v << (8 - bits);
  return static_cast<uint8_t>(x | (x >> bits));
}

int NearestIndex(const std::vector<RGBQUAD>& colors, int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < colors.size(); i++) {
    long dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - b;
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void FillWriteTable(Bitmap* bm) {
  if (bm->indexedForWrite || !bm->indexed) return;
  for (int v = 0; v < 32768; v++) {
    int r = Expand((v >> 10) & 31, 5), g = Expand((v >> 5) & 31, 5), b = Expand(v & 31, 5);
    bm->indexed->ent[v] = static_cast<pixman_index_type>(NearestIndex(bm->colors, r, g, b));
  }
  bm->indexedForWrite = true;
}

}  // namespace

Bitmap::~Bitmap() {
  if (image) pixman_image_unref(image);
}

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, const DWORD* masks, bool topDown, bool dib) {
  pixman_format_code_t format;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || !FormatFor(bpp, masks, &format))
    return nullptr;
  int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
  int64_t bytes = stride * height;
  if (bytes > (int64_t(512) << 20)) return nullptr;
  auto bm = std::make_unique<Bitmap>();
  bm->kind = OBJ_BITMAP;
  bm->width = width;
  bm->height = height;
  bm->bpp = bpp;
  bm->dib = dib;
  bm->topDown = topDown;
  bm->stride = static_cast<int>(stride);
  bm->storage.reset(new (std::nothrow) uint32_t[bytes / 4]());
  if (!bm->storage) return nullptr;
  bm->bits = reinterpret_cast<uint8_t*>(bm->storage.get());
  bm->top = topDown ? bm->bits : bm->bits + (height - 1) * stride;
  bm->format = format;
  if (format) {
    // A bottom-up DIB is handed to pixman as its top row and a negative stride.
    bm->image = pixman_image_create_bits(format, width, height, reinterpret_cast<uint32_t*>(bm->top),
                                         bm->rowStep());
    if (!bm->image) return nullptr;
  }
  if (bpp <= 8) {
    bm->indexed.reset(new pixman_indexed_t());
    bm->indexed->color = 1;
    bm->colors.assign(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    for (auto& c : bm->indexed->rgba) c = 0xFF000000;
    if (bm->image) pixman_image_set_indexed(bm->image, bm->indexed.get());
  }
  return bm;
}

void SetColorTable(Bitmap* bm, const RGBQUAD* colors, int count) {
  if (!bm->indexed) return;
  int n = std::min<int>(count, static_cast<int>(bm->colors.size()));
  for (int i = 0; i < n; i++) {
    bm->colors[i] = colors[i];
    bm->indexed->rgba[i] = 0xFF000000u | (uint32_t(colors[i].rgbRed) << 16) | (uint32_t(colors[i].rgbGreen) << 8) |
                           colors[i].rgbBlue;
  }
  bm->indexedForWrite = false;
}

int ScreenBpp() { return simdev::Profile().bitsPerPixel == 32 ? 32 : 16; }

std::unique_ptr<Bitmap> MakeScreenFormatBitmap(int width, int height, bool dib) {
  static const DWORD k565[3] = {0xF800, 0x07E0, 0x001F};
  return ScreenBpp() == 32 ? MakeBitmap(width, height, 32, nullptr, true, dib)
                           : MakeBitmap(width, height, 16, k565, true, dib);
}

std::unique_ptr<Bitmap> MakeLike(const Bitmap& model, int width, int height) {
  DWORD masks[3];
  const DWORD* m = nullptr;
  switch (model.format) {
    case PIXMAN_r5g6b5: masks[0] = 0xF800; masks[1] = 0x07E0; masks[2] = 0x001F; m = masks; break;
    case PIXMAN_b5g6r5: masks[0] = 0x001F; masks[1] = 0x07E0; masks[2] = 0xF800; m = masks; break;
    case PIXMAN_x8b8g8r8: masks[0] = 0x0000FF; masks[1] = 0x00FF00; masks[2] = 0xFF0000; m = masks; break;
    default: break;
  }
  auto bm = MakeBitmap(width, height, model.bpp, m, true, false);
  if (bm && !model.colors.empty()) SetColorTable(bm.get(), model.colors.data(), static_cast<int>(model.colors.size()));
  return bm;
}

PixView::PixView(Bitmap* bm, bool forWriting) : bitmap_(bm) {
  if (bm->image) {
    image_ = bm->image;
    if (forWriting && bm->format == PIXMAN_c8) FillWriteTable(bm);
    return;
  }
  // 1 and 4 bits: DIB rows keep the leftmost pixel in the high bits, which pixman reads the other way.
  if (forWriting) FillWriteTable(bm);
  int stride8 = (bm->width + 3) & ~3;
  unpacked_.assign(static_cast<size_t>(stride8) * bm->height / 4, 0);
  auto* out = reinterpret_cast<uint8_t*>(unpacked_.data());
  for (int y = 0; y < bm->height; y++) {
    const uint8_t* row = bm->Row(y);
    uint8_t* o = out + static_cast<size_t>(y) * stride8;
    for (int x = 0; x < bm->width; x++)
      o[x] = bm->bpp == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
  }
  image_ = pixman_image_create_bits(PIXMAN_c8, bm->width, bm->height, unpacked_.data(), stride8);
  pixman_image_set_indexed(image_, bm->indexed.get());
  owned_ = true;
}

PixView::~PixView() {
  if (owned_ && image_) pixman_image_unref(image_);
}

void PixView::Commit() {
  if (!owned_) return;
  Bitmap* bm = bitmap_;
  int stride8 = (bm->width + 3) & ~3;
  auto* in = reinterpret_cast<const uint8_t*>(unpacked_.data());
  for (int y = 0; y < bm->height; y++) {
    uint8_t* row = bm->Row(y);
    const uint8_t* i = in + static_cast<size_t>(y) * stride8;
    memset(row, 0, bm->stride);
    for (int x = 0; x < bm->width; x++) {
      if (bm->bpp == 1) row[x >> 3] |= static_cast<uint8_t>((i[x] & 1) << (7 - (x & 7)));
      else row[x >> 1] |= static_cast<uint8_t>((i[x] & 15) << ((x & 1) ? 0 : 4));
    }
  }
}

pixman_color_t ToPixmanColor(COLORREF c) {
  pixman_color_t p;
  p.red = static_cast<uint16_t>(GetRValue(c) * 257);
  p.green = static_cast<uint16_t>(GetGValue(c) * 257);
  p.blue = static_cast<uint16_t>(GetBValue(c) * 257);
  p.alpha = 0xFFFF;
  return p;
}

COLORREF ReadPixel(const Bitmap& bm, int x, int y) {
  const uint8_t* row = bm.Row(y);
  auto fromTable = [&](unsigned index) {
    if (index >= bm.colors.size()) return RGB(0, 0, 0);
    const RGBQUAD& q = bm.colors[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  switch (bm.bpp) {
    case 1: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromTable((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return fromTable(row[x]);
    case 16: {
      uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
      if (bm.format == PIXMAN_x1r5g5b5) return RGB(Expand(v >> 10 & 31, 5), Expand(v >> 5 & 31, 5), Expand(v & 31, 5));
      uint8_t hi = Expand(v >> 11, 5), mid = Expand(v >> 5 & 63, 6), lo = Expand(v & 31, 5);
      return bm.format == PIXMAN_r5g6b5 ? RGB(hi, mid, lo) : RGB(lo, mid, hi);
    }
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: {
      const uint8_t* p = row + 4 * x;
      return bm.format == PIXMAN_x8r8g8b8 ? RGB(p[2], p[1], p[0]) : RGB(p[0], p[1], p[2]);
    }
    default: return CLR_INVALID;
  }
}

uint32_t EncodePixel(const Bitmap& bm, COLORREF c) {
  uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  switch (bm.format) {
    case PIXMAN_r5g6b5: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PIXMAN_b5g6r5: return (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3);
    case PIXMAN_x1r5g5b5: return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PIXMAN_r8g8b8:
    case PIXMAN_x8r8g8b8: return r << 16 | g << 8 | b;
    case PIXMAN_x8b8g8r8: return b << 16 | g << 8 | r;
    default: return static_cast<uint32_t>(NearestIndex(bm.colors, int(r), int(g), int(b)));
  }
}

void WritePixel(Bitmap* bm, int x, int y, uint32_t v) {
  uint8_t* row = bm->Row(y);
  switch (bm->bpp) {
    case 1: row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7)))); break;
    case 4: {
      int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | ((v & 15) << shift));
      break;
    }
    case 8: row[x] = static_cast<uint8_t>(v); break;
    case 16: row[2 * x] = v & 0xFF; row[2 * x + 1] = (v >> 8) & 0xFF; break;
    case 24: row[3 * x] = v & 0xFF; row[3 * x + 1] = (v >> 8) & 0xFF; row[3 * x + 2] = (v >> 16) & 0xFF; break;
    case 32: memcpy(row + 4 * x, &v, 4); break;
    default: break;
  }
}

void FillBitmapRect(Bitmap* bm, int x, int y, int w, int h, COLORREF c) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min<int64_t>(int64_t(x) + w, bm->width), y1 = std::min<int64_t>(int64_t(y) + h, bm->height);
  if (x0 >= x1 || y0 >= y1) return;
  PixView view(bm, true);
  pixman_color_t color = ToPixmanColor(c);
  pixman_rectangle16_t rect = {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
                               static_cast<uint16_t>(y1 - y0)};
  pixman_image_fill_rectangles(PIXMAN_OP_SRC, view.image(), &color, 1, &rect);
  view.Commit();
}

std::vector<uint32_t> ToXrgb(Bitmap* bm) {
  std::vector<uint32_t> out(static_cast<size_t>(bm->width) * bm->height);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, bm->width, bm->height, out.data(), bm->width * 4);
  PixView view(bm, false);
  pixman_image_composite32(PIXMAN_OP_SRC, view.image(), nullptr, dst, 0, 0, 0, 0, 0, 0, bm->width, bm->height);
  pixman_image_unref(dst);
  return out;
}

}  // namespace gdi

using namespace gdi;

extern "C" CESIM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  if (simdev::detail::InjectFault(simdev::kFaultGdiObject)) return nullptr;
  Dc* dc = LookupDc(hdc);
  if (!dc || cx < 0 || cy < 0) return nullptr;
  // As on Windows, an empty size answers the stock 1 x 1 monochrome bitmap.
  if (cx == 0 || cy == 0) return static_cast<HBITMAP>(StockBitmap()->handle);
  // A memory DC passes on the layout of the bitmap it holds: monochrome while it has the stock one.
  std::unique_ptr<Bitmap> bm = dc->kind == OBJ_DC ? MakeScreenFormatBitmap(cx, cy, false) : MakeLike(*dc->bitmap, cx, cy);
  return Adopt(std::move(bm));
}

extern "C" CESIM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                              HANDLE hSection, DWORD offset) {
  if (ppvBits) *ppvBits = nullptr;
  if (simdev::detail::InjectFault(simdev::kFaultDibSection)) return nullptr;
  if (!pbmi || hSection || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN)
    return nullptr;
  const auto* base = reinterpret_cast<const uint8_t*>(pbmi);
  DWORD masks[3];
  const DWORD* m = nullptr;
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return nullptr;
    // The masks follow a 40-byte header and sit at the same offset inside the larger ones.
    memcpy(masks, base + 40, sizeof(masks));
    m = masks;
  } else if (h.biCompression != BI_RGB) {
    return nullptr;
  }
  bool topDown = h.biHeight < 0;
  auto bm = MakeBitmap(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount, m, topDown, true);
  if (!bm) return nullptr;
  if (h.biBitCount <= 8) {
    DWORD max = 1u << h.biBitCount;
    DWORD count = h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
    SetColorTable(bm.get(), reinterpret_cast<const RGBQUAD*>(base + h.biSize), static_cast<int>(count));
  }
  if (ppvBits) *ppvBits = bm->bits;
  return Adopt(std::move(bm));
}

extern "C" CESIM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (simdev::detail::InjectFault(simdev::kFaultGdiObject)) return nullptr;
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1) return nullptr;
  if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(StockBitmap()->handle);
  static const DWORD k565[3] = {0xF800, 0x07E0, 0x001F};
  std::unique_ptr<Bitmap> bm;
  switch (nBitCount) {
    case 1: bm = MakeBitmap(nWidth, nHeight, 1, nullptr, true, false); break;
    case 16: bm = MakeBitmap(nWidth, nHeight, 16, k565, true, false); break;
    case 24:
    case 32: bm = MakeBitmap(nWidth, nHeight, static_cast<int>(nBitCount), nullptr, true, false); break;
    default: return nullptr;
  }
  if (!bm) return nullptr;
  if (nBitCount == 1) {
    const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    SetColorTable(bm.get(), mono, 2);
  }
  if (lpBits) {
    // The caller's rows are padded to 16 bits, top row first.
    size_t srcStride = ((static_cast<size_t>(nWidth) * nBitCount + 15) / 16) * 2;
    for (int y = 0; y < nHeight; y++)
      memcpy(bm->Row(y), static_cast<const uint8_t*>(lpBits) + y * srcStride, srcStride);
  }
  return Adopt(std::move(bm));
}

extern "C" CESIM_API COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap* bm = dc->bitmap;
  if (x < 0 || y < 0 || x >= bm->width || y >= bm->height) return CLR_INVALID;
  return ReadPixel(*bm, x, y);
}

extern "C" CESIM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Dc* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap* bm = dc->bitmap;
  if (x < 0 || y < 0 || x >= bm->width || y >= bm->height) return CLR_INVALID;
  WritePixel(bm, x, y, EncodePixel(*bm, color));
  return ReadPixel(*bm, x, y);
}
