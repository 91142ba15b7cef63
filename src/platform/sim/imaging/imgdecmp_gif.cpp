// The decoder's GIF reader (giflib): the first frame on its logical screen, transparency and
// uncovered parts of the screen white.
#include <gif_lib.h>

#include <algorithm>

#include "../gdi/gdi_internal.h"

namespace imgdec {
namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadGif(GifFileType* gif, GifByteType* dest, int wanted) {
  auto* r = static_cast<Reader*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(wanted < 0 ? 0 : wanted), r->size - r->pos);
  memcpy(dest, r->data + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

bool SkipExtension(GifFileType* gif, int* transparent) {
  int code = 0;
  GifByteType* ext = nullptr;
  if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) *transparent = (ext[1] & 1) ? ext[4] : -1;
  while (ext) {
    if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
  }
  return true;
}

bool FirstFrame(GifFileType* gif, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!SkipExtension(gif, &transparent)) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;  // the end came before any picture
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) return false;
    if (!Plausible(d.Width, d.Height, size, maxWidth, maxHeight) || d.Left < 0 || d.Top < 0) return false;
    int w = gif->SWidth > 0 ? gif->SWidth : d.Width;
    int h = gif->SHeight > 0 ? gif->SHeight : d.Height;
    if (!Plausible(w, h, size, maxWidth, maxHeight)) return false;
    out->pixels.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    std::vector<GifPixelType> line(d.Width);
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; pass++) {
      int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
      for (int y = start; y < d.Height; y += step) {
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return false;
        int64_t outY = int64_t(d.Top) + y;
        if (outY >= h) continue;
        uint32_t* row = out->pixels.data() + outY * w;
        for (int x = 0; x < d.Width && int64_t(d.Left) + x < w; x++) {
          int index = line[x];
          if (index == transparent) continue;
          // An index past the colour map is drawn black rather than read past it.
          const GifColorType* c = index < map->ColorCount ? &map->Colors[index] : nullptr;
          row[d.Left + x] = c ? (uint32_t(c->Red) << 16 | uint32_t(c->Green) << 8 | c->Blue) : 0;
        }
      }
    }
    out->width = w;
    out->height = h;
    out->stride = w * 4;
    out->format = PIXMAN_x8r8g8b8;
    return true;
  }
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out) {
  Reader reader = {data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
  if (!gif) return false;
  bool ok = FirstFrame(gif, size, maxWidth, maxHeight, out);
  DGifCloseFile(gif, &error);
  if (!ok) out->pixels.clear();
  return ok;
}

}  // namespace imgdec
