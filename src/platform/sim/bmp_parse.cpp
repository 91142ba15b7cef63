// BMP files: the checks every header, colour table and row block must pass before anything is
// allocated, and the DIB section that holds the pixels. Shared by SHLoadDIBitmap and the decoder.
#include "gdi_internal.h"

namespace bmp {
namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

bool No(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

bool Parse(const uint8_t* data, size_t size, Parsed* out, std::string* why) {
  const size_t kFileHeader = 14;
  if (!data || size < kFileHeader + 40) return No(why, "too short for a BMP header");
  if (data[0] != 'B' || data[1] != 'M') return No(why, "no BM signature");
  uint32_t offBits = U32(data + 10);
  const uint8_t* h = data + kFileHeader;
  uint32_t headerSize = U32(h);
  // BITMAPINFOHEADER and its V2 to V5 extensions; the OS/2 core header is not taken.
  if (headerSize < 40 || headerSize > 124 || kFileHeader + headerSize > size) return No(why, "unsupported header size");
  int32_t width = static_cast<int32_t>(U32(h + 4));
  int32_t height = static_cast<int32_t>(U32(h + 8));
  uint32_t planes = U16(h + 12), bpp = U16(h + 14), compression = U32(h + 16), clrUsed = U32(h + 32);
  if (planes != 1) return No(why, "planes is not 1");
  if (width <= 0 || height == 0 || height == INT32_MIN) return No(why, "empty or negative size");
  int64_t rows = height < 0 ? -int64_t(height) : height;
  if (width > gdi::kMaxPictureSide || rows > gdi::kMaxPictureSide) return No(why, "picture too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return No(why, "unsupported depth");
  bool bitfields = compression == BI_BITFIELDS;
  if (compression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
    return No(why, "compressed pixels (RLE, JPEG or PNG) are not taken");

  size_t tableStart = kFileHeader + headerSize;
  if (bitfields) {
    // A 40-byte header is followed by the three masks; the larger headers hold them in place.
    size_t masksAt = kFileHeader + 40;
    if (headerSize == 40) tableStart += 12;
    if (masksAt + 12 > size) return No(why, "masks past the end");
    for (int i = 0; i < 3; i++) out->masks[i] = U32(data + masksAt + 4 * i);
  }
  size_t colors = 0;
  if (bpp <= 8) {
    uint32_t max = 1u << bpp;
    if (clrUsed > max) return No(why, "colour table larger than the depth allows");
    colors = clrUsed ? clrUsed : max;
  }
  size_t headersEnd = tableStart + colors * 4;
  if (headersEnd > size) return No(why, "colour table past the end");
  if (offBits < headersEnd || offBits > size) return No(why, "pixel offset inside the headers or past the end");
  int64_t stride = ((int64_t(width) * bpp + 31) / 32) * 4;
  if (int64_t(offBits) + stride * rows > int64_t(size)) return No(why, "rows past the end of the data");

  out->width = width;
  out->height = static_cast<int>(rows);
  out->topDown = height < 0;
  out->bpp = static_cast<int>(bpp);
  out->bitfields = bitfields;
  out->colors.clear();
  for (size_t i = 0; i < colors; i++) {
    const uint8_t* q = data + tableStart + 4 * i;
    out->colors.push_back(RGBQUAD{q[0], q[1], q[2], 0});
  }
  out->pixels = data + offBits;
  out->stride = static_cast<int>(stride);
  return true;
}

HBITMAP ToDibSection(const Parsed& p) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = p.width;
  h->biHeight = p.topDown ? -p.height : p.height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(p.bpp);
  h->biCompression = p.bitfields ? BI_BITFIELDS : BI_RGB;
  h->biClrUsed = static_cast<DWORD>(p.colors.size());
  if (p.bitfields) memcpy(info.data() + sizeof(BITMAPINFOHEADER), p.masks, sizeof(p.masks));
  else if (!p.colors.empty()) memcpy(info.data() + sizeof(BITMAPINFOHEADER), p.colors.data(), p.colors.size() * 4);
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return nullptr;
  // The file keeps its rows in the order the DIB section keeps them.
  memcpy(bits, p.pixels, static_cast<size_t>(p.stride) * p.height);
  return bm;
}

}  // namespace bmp
