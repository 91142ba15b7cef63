// TransparentImage's direct loops: a colour-keyed copy onto 565 from a 565, 24-bit or 32-bit
// source, unscaled or stretched. pixman has no colour-key operation; its general path (a key
// mask composited OVER) costs a hundred times a memcpy and more, so these common cases are done here
// and give the very bytes that path gives: the nearest sample of a stretch is taken through
// pixman's own transform arithmetic, and a pixel is drawn by truncating it to 5, 6 and 5 bits as
// pixman stores it. Every other layout stays on the general path.
#include <algorithm>
#include <cmath>

#include "device_control.h"
#include "gdi_internal.h"

namespace gdi {
namespace {

bool g_directLoops = true;

// The sources these loops read: 16 means r5g6b5; 24 and 32 carry 8-bit channels.
bool DirectSource(const Bitmap& src) {
  return src.format == PIXMAN_r5g6b5 || src.format == PIXMAN_r8g8b8 || src.format == PIXMAN_x8r8g8b8 ||
         src.format == PIXMAN_x8b8g8r8;
}

// One source pixel as it is keyed (EncodePixel's value) and as it lands in 565.
template <int Bpp, bool Bgr>
struct Reader {
  static uint32_t Raw(const uint8_t* row, int x) {
    if constexpr (Bpp == 16) {
      uint16_t v;
      memcpy(&v, row + 2 * x, 2);
      return v;
    }
    if constexpr (Bpp == 24) {
      const uint8_t* p = row + 3 * x;
      return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
    }
    uint32_t v;
    memcpy(&v, row + 4 * x, 4);
    return v & 0xFFFFFF;
  }
  static uint16_t To565(uint32_t v) {
    if constexpr (Bpp == 16) return static_cast<uint16_t>(v);
    if constexpr (Bgr) v = ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16);
    return static_cast<uint16_t>(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
  }
};

// One row of an unscaled keyed copy, without a branch (a skin's keyed edges would mispredict
// one), so that it vectorises.
template <int Bpp, bool Bgr>
__attribute__((always_inline)) inline void KeyedRowBody(const uint8_t* __restrict in, uint16_t* __restrict out, int n,
                                                        uint32_t key) {
  using R = Reader<Bpp, Bgr>;
  if constexpr (Bpp == 16) {
    // Rows start 4-byte aligned, so 16-bit units can be read in place.
    const uint16_t* __restrict p = reinterpret_cast<const uint16_t*>(in);
    auto k = static_cast<uint16_t>(key);
    for (int i = 0; i < n; i++) out[i] = p[i] == k ? out[i] : p[i];
  } else if constexpr (Bpp == 24) {
    // Widened to 32 bits a chunk at a time, then keyed by the 32-bit loop, which vectorises; the
    // 3-byte pixels read in place would keep this loop scalar at eight times the cost.
    constexpr int kChunk = 256;
    alignas(64) uint32_t wide[kChunk];
    for (int start = 0; start < n; start += kChunk) {
      const int count = std::min(kChunk, n - start);
      const uint8_t* p = in + 3 * start;
      for (int k = 0; k < count; k++) wide[k] = p[3 * k] | (p[3 * k + 1] << 8) | (uint32_t(p[3 * k + 2]) << 16);
      KeyedRowBody<32, false>(reinterpret_cast<const uint8_t*>(wide), out + start, count, key);
    }
  } else {
    for (int i = 0; i < n; i++) {
      uint32_t v = R::Raw(in, i);
      uint16_t c = R::To565(v);
      out[i] = v == key ? out[i] : c;
    }
  }
}

// Built for AVX-512 and AVX2 as well; the widest the processor has is chosen when the library
// loads (valgrind's processor has neither).
#define KEYED_ROW(name, bpp, bgr)                                                  \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void name( \
      const uint8_t* in, uint16_t* out, int n, uint32_t key) {                     \
    KeyedRowBody<bpp, bgr>(in, out, n, key);                                       \
  }
KEYED_ROW(KeyedRow565, 16, false)
KEYED_ROW(KeyedRow888, 24, false)
KEYED_ROW(KeyedRowXrgb, 32, false)
KEYED_ROW(KeyedRowXbgr, 32, true)
#undef KEYED_ROW

using KeyedRowFn = void (*)(const uint8_t*, uint16_t*, int, uint32_t);

void UnscaledRows(KeyedRowFn row, int bytesPerPixel, Bitmap* dst, int dx, int dy, const Bitmap& src, int sx, int sy,
                  int w, int h, uint32_t key) {
  for (int j = 0; j < h; j++)
    row(src.Row(sy + j) + static_cast<ptrdiff_t>(sx) * bytesPerPixel,
        reinterpret_cast<uint16_t*>(dst->Row(dy + j)) + dx, w, key);
}

// Where a stretch samples, per destination column or row: the source pixel drawn and the source
// pixel whose key decides (the mask has a transform of its own, so the two may differ by one at
// a rounding edge), or -1 where pixman draws nothing.
struct AxisMap {
  std::vector<int> drawn, keyed;
};

// pixman's nearest filter: the pixel centre through the transform, less one unit, floored.
int Sample(const pixman_transform_t& t, int axis, int d, int other, bool* ok) {
  pixman_vector_t v;
  v.vector[axis] = pixman_int_to_fixed(d) + pixman_fixed_1 / 2;
  v.vector[1 - axis] = pixman_int_to_fixed(other) + pixman_fixed_1 / 2;
  v.vector[2] = pixman_fixed_1;
  if (!pixman_transform_point_3d(&t, &v)) *ok = false;
  return pixman_fixed_to_int(v.vector[axis] - pixman_fixed_e);
}

bool MapAxis(const pixman_transform_t& from, const pixman_transform_t& mask, int axis, int d0, int d1, int other,
             int srcOrigin, int srcLen, int srcSize, AxisMap* out) {
  bool ok = true;
  out->drawn.resize(d1 - d0);
  out->keyed.resize(d1 - d0);
  for (int d = d0; d < d1; d++) {
    int s = Sample(from, axis, d, other, &ok);
    int m = Sample(mask, axis, d, other, &ok);
    int keyed = srcOrigin + m;
    bool inside = s >= 0 && s < srcSize && m >= 0 && m < srcLen && keyed >= 0 && keyed < srcSize;
    out->drawn[d - d0] = inside ? s : -1;
    out->keyed[d - d0] = keyed;
  }
  return ok;
}

template <int Bpp, bool Bgr>
void ScaledRows(Bitmap* dst, int x0, int y0, const Bitmap& src, const AxisMap& cols, const AxisMap& rows,
                uint32_t key) {
  using R = Reader<Bpp, Bgr>;
  int w = static_cast<int>(cols.drawn.size());
  for (size_t j = 0; j < rows.drawn.size(); j++) {
    if (rows.drawn[j] < 0) continue;
    const uint8_t* in = src.Row(rows.drawn[j]);
    const uint8_t* keyRow = src.Row(rows.keyed[j]);
    uint16_t* out = reinterpret_cast<uint16_t*>(dst->Row(y0 + static_cast<int>(j))) + x0;
    for (int i = 0; i < w; i++) {
      int s = cols.drawn[i];
      if (s < 0) continue;
      int k = cols.keyed[i];
      uint32_t v = R::Raw(in, s);
      if ((k == s && in == keyRow ? v : R::Raw(keyRow, k)) != key) out[i] = R::To565(v);
    }
  }
}

using ScaledFn = void (*)(Bitmap*, int, int, const Bitmap&, const AxisMap&, const AxisMap&, uint32_t);

void PickLoops(const Bitmap& src, KeyedRowFn* row, ScaledFn* scaled) {
  switch (src.format) {
    case PIXMAN_r5g6b5: *row = KeyedRow565; *scaled = ScaledRows<16, false>; break;
    case PIXMAN_r8g8b8: *row = KeyedRow888; *scaled = ScaledRows<24, false>; break;
    case PIXMAN_x8b8g8r8: *row = KeyedRowXbgr; *scaled = ScaledRows<32, true>; break;
    default: *row = KeyedRowXrgb; *scaled = ScaledRows<32, false>; break;
  }
}

// pixman draws nothing when an image or a coordinate it walks leaves its 16-bit range; such
// calls are left to it rather than reproduced.
bool WithinPixmanRange(int64_t v) { return v > -16384 && v < 16384; }

}  // namespace

bool KeyedCopyDirect(Bitmap* dst, int xDest, int yDest, int wDest, int hDest, const Bitmap& src, int xSrc, int ySrc,
                     int wSrc, int hSrc, COLORREF crTransparent) {
  if (!g_directLoops || dst->format != PIXMAN_r5g6b5 || !DirectSource(src)) return false;
  if (src.width >= 0x4000 || src.height >= 0x4000 || wSrc >= 0x4000 || hSrc >= 0x4000 || wDest >= 0x4000 ||
      hDest >= 0x4000)
    return false;
  for (int64_t v : {int64_t(xDest), int64_t(yDest), int64_t(xSrc), int64_t(ySrc)})
    if (!WithinPixmanRange(v)) return false;
  uint32_t key = EncodePixel(src, crTransparent);
  KeyedRowFn row;
  ScaledFn scaled;
  PickLoops(src, &row, &scaled);
  // The destination pixels the call covers.
  int x0 = std::max(xDest, 0), y0 = std::max(yDest, 0);
  int x1 = std::min(xDest + wDest, dst->width), y1 = std::min(yDest + hDest, dst->height);
  if (wDest == wSrc && hDest == hSrc) {
    // Also inside the source and the key mask (which covers wSrc x hSrc from xSrc, ySrc).
    x0 = std::max({x0, xDest - xSrc}), y0 = std::max({y0, yDest - ySrc});
    x1 = std::min(x1, xDest - xSrc + src.width), y1 = std::min(y1, yDest - ySrc + src.height);
    if (x0 < x1 && y0 < y1)
      UnscaledRows(row, src.bpp / 8, dst, x0, y0, src, xSrc + x0 - xDest, ySrc + y0 - yDest, x1 - x0, y1 - y0, key);
    return true;
  }
  if (x0 >= x1 || y0 >= y1) return true;
  // Both ends of the walk, one pixel beyond, in source coordinates, as pixman checks them.
  double kx = double(wSrc) / wDest, ky = double(hSrc) / hDest;
  for (double v : {xSrc + (x0 - 1 - xDest) * kx, xSrc + (x1 + 1 - xDest) * kx, ySrc + (y0 - 1 - yDest) * ky,
                   ySrc + (y1 + 1 - yDest) * ky, (x0 - 1 - xDest) * kx, (y0 - 1 - yDest) * ky})
    if (!(std::fabs(v) < 16384)) return false;
  pixman_transform_t from = ScaleTransform(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
  pixman_transform_t mask = ScaleTransform(xDest, yDest, wDest, hDest, 0, 0, wSrc, hSrc);
  AxisMap cols, rows;
  if (!MapAxis(from, mask, 0, x0, x1, y0, xSrc, wSrc, src.width, &cols) ||
      !MapAxis(from, mask, 1, y0, y1, x0, ySrc, hSrc, src.height, &rows))
    return false;
  scaled(dst, x0, y0, src, cols, rows, key);
  return true;
}

}  // namespace gdi

namespace simdev {

void UseDirectGdiLoops(bool on) { gdi::g_directLoops = on; }

}  // namespace simdev
