#include "common/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/file_bytes.h"

namespace zendrel {
namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void Chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + size);
  uint32_t crc = libdeflate_crc32(0, out->data() + start, size + 4);
  Put32(out, crc);
}

// One compressor kept for the whole run: setting one up costs more than a small frame's deflate.
class Deflater {
 public:
  Deflater() : c_(libdeflate_alloc_compressor(1)) {}
  ~Deflater() {
    if (c_) libdeflate_free_compressor(c_);
  }
  bool Pack(const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
    if (!c_) return false;
    out->resize(libdeflate_zlib_compress_bound(c_, in.size()));
    size_t n = libdeflate_zlib_compress(c_, in.data(), in.size(), out->data(), out->size());
    out->resize(n);
    return n > 0;
  }

 private:
  libdeflate_compressor* c_;
};

// The pixel's colour as red << 16 | green << 8 | blue, from its bytes blue, green, red, unused.
uint32_t ColourAt(const uint8_t* pixel) {
  uint32_t word;
  std::memcpy(&word, pixel, 4);
  return word & 0xFFFFFF;
}

// Frames of a 16-bit screen seldom hold more than 256 colours: as a palette picture there is a
// third as much to compress. Answers false when the picture has more colours. The palette lists
// the colours in the order they first appear; a pixel that repeats its left or upper neighbour
// takes that neighbour's index without a lookup (runs, and the rows of gradients and texts).
bool PaletteRows(const uint8_t* bgrx, int width, int height, std::vector<uint8_t>* raw, std::vector<uint8_t>* palette) {
  thread_local uint32_t keys[1024];
  thread_local int16_t slots[1024];
  std::fill(slots, slots + 1024, static_cast<int16_t>(-1));
  palette->clear();
  const size_t line = 1 + static_cast<size_t>(width);
  raw->resize(line * height);
  uint32_t last = 0xFFFFFFFF;
  uint8_t lastIndex = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = raw->data() + line * y;
    *out++ = 0;
    const uint8_t* row = bgrx + static_cast<size_t>(y) * width * 4;
    const uint8_t* above = y == 0 ? nullptr : row - static_cast<size_t>(width) * 4;
    const uint8_t* outAbove = out - line;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = ColourAt(row + 4 * x);
      if (c == last) {
        out[x] = lastIndex;
        continue;
      }
      if (above && c == ColourAt(above + 4 * x)) {
        out[x] = outAbove[x];
      } else {
        uint32_t h = (c * 2654435761u) >> 22;
        while (slots[h] >= 0 && keys[h] != c) h = (h + 1) & 1023;
        if (slots[h] < 0) {
          if (palette->size() == 256 * 3) return false;
          keys[h] = c;
          slots[h] = static_cast<int16_t>(palette->size() / 3);
          palette->push_back(static_cast<uint8_t>(c >> 16));
          palette->push_back(static_cast<uint8_t>(c >> 8));
          palette->push_back(static_cast<uint8_t>(c));
        }
        out[x] = static_cast<uint8_t>(slots[h]);
      }
      last = c;
      lastIndex = out[x];
    }
  }
  return true;
}

void TruecolourRows(const uint8_t* bgrx, int width, int height, std::vector<uint8_t>* raw) {
  const size_t line = 1 + static_cast<size_t>(width) * 3;
  raw->resize(line * height);
  // The "Up" filter: skins are mostly vertical gradients, which it turns into runs of zeros.
  for (int y = 0; y < height; ++y) {
    uint8_t* out = raw->data() + line * y;
    const uint8_t* row = bgrx + static_cast<size_t>(y) * width * 4;
    *out++ = y == 0 ? 0 : 2;
    const uint8_t* above = y == 0 ? nullptr : row - static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x, out += 3) {
      out[0] = static_cast<uint8_t>(row[4 * x + 2] - (above ? above[4 * x + 2] : 0));
      out[1] = static_cast<uint8_t>(row[4 * x + 1] - (above ? above[4 * x + 1] : 0));
      out[2] = static_cast<uint8_t>(row[4 * x] - (above ? above[4 * x] : 0));
    }
  }
}

}  // namespace

bool WritePngBgrx(const std::string& path, const uint8_t* bgrx, int width, int height, std::string* error) {
  thread_local Deflater deflater;
  thread_local std::vector<uint8_t> raw, packed, png, palette;
  bool indexed = PaletteRows(bgrx, width, height, &raw, &palette);
  if (!indexed) TruecolourRows(bgrx, width, height, &raw);
  if (!deflater.Pack(raw, &packed)) {
    if (error) *error = "zlib could not compress the frame";
    return false;
  }
  png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  uint8_t header[13] = {0};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;                // bits per channel or index
  header[9] = indexed ? 3 : 2;  // palette or truecolour
  Chunk(&png, "IHDR", header, sizeof header);
  if (indexed) Chunk(&png, "PLTE", palette.data(), palette.size());
  Chunk(&png, "IDAT", packed.data(), packed.size());
  Chunk(&png, "IEND", nullptr, 0);
  return WriteWholeFile(path, png.data(), png.size(), error);
}

}  // namespace zendrel
