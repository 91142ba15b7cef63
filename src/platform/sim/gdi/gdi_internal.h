// The simulated GDI's objects and the helpers its parts share. Not seen by the plug-in.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "platform.h"

namespace gdi {

struct Dc;

struct Object {
  DWORD kind = 0;  // OBJ_BITMAP, OBJ_BRUSH, OBJ_FONT, OBJ_DC or OBJ_MEMDC
  bool stock = false;
  HGDIOBJ handle = nullptr;
  virtual ~Object() = default;
};

struct Bitmap : Object {
  int width = 0;
  int height = 0;
  int bpp = 0;
  bool dib = false;      // a DIB section: bits addressable by the caller
  bool topDown = false;  // DIB rows stored top row first
  int stride = 0;        // bytes per row, a multiple of 4
  std::unique_ptr<uint32_t[]> storage;
  uint8_t* bits = nullptr;  // lowest address of the pixels, as a DIB section hands it out
  uint8_t* top = nullptr;   // first byte of the top row
  // Signed distance in bytes from one row to the row below it.
  int rowStep() const { return topDown ? stride : -stride; }
  // pixman's view of the pixels; null for 1 and 4 bits, which pixman cannot read in DIB bit order.
  pixman_format_code_t format = pixman_format_code_t(0);
  pixman_image_t* image = nullptr;
  std::vector<RGBQUAD> colors;  // colour table of 1, 4 and 8 bits
  std::unique_ptr<pixman_indexed_t> indexed;
  bool indexedForWrite = false;  // the colour-to-index table is filled lazily
  Dc* selectedIn = nullptr;
  ~Bitmap() override;
  uint8_t* Row(int y) const { return top + static_cast<ptrdiff_t>(y) * rowStep(); }
};

struct Brush : Object {
  COLORREF color = 0;
  bool hollow = false;
  int selections = 0;
};

struct FaceEntry;

struct Font : Object {
  LOGFONTW logFont{};
  FaceEntry* face = nullptr;
  int cellHeight = 12;  // ascent + descent in pixels
  int selections = 0;
};

struct Dc : Object {
  Bitmap* bitmap = nullptr;
  Font* font = nullptr;
  Brush* brush = nullptr;
  bool ownsBitmap = false;  // the screen DC made by the control API
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
};

// Handle table. Handles are never reused, so a stale handle finds nothing.
HGDIOBJ Register(std::unique_ptr<Object> object);
Object* Lookup(HGDIOBJ handle);
template <typename T>
T* LookupAs(HGDIOBJ handle, DWORD kind) {
  Object* o = Lookup(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
Dc* LookupDc(HGDIOBJ handle);  // either kind of DC
Bitmap* LookupBitmap(HGDIOBJ handle);
void Destroy(Object* object);

Bitmap* StockBitmap();
Font* StockFont();
Brush* StockBrush(int index);

// A bitmap with zeroed pixels in the given layout; null when the size or depth cannot be made.
// masks are the BI_BITFIELDS masks (red, green, blue) for 16 and 32 bits, or null for BI_RGB.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, const DWORD* masks, bool topDown,
                                   bool dib);
void SetColorTable(Bitmap* bitmap, const RGBQUAD* colors, int count);
// The screen's pixel layout for the current profile: 16 (565) or 32 (x8r8g8b8).
int ScreenBpp();
std::unique_ptr<Bitmap> MakeScreenFormatBitmap(int width, int height, bool dib);
// A bitmap of the same layout and colour table as model.
std::unique_ptr<Bitmap> MakeLike(const Bitmap& model, int width, int height);
HBITMAP Adopt(std::unique_ptr<Bitmap> bitmap);

// pixman's picture of a bitmap. For 1 and 4 bits the pixels are unpacked to 8 bits while the
// view lives; Commit packs them back after the view was drawn into.
class PixView {
 public:
  PixView(Bitmap* bitmap, bool forWriting);
  ~PixView();
  PixView(const PixView&) = delete;
  PixView& operator=(const PixView&) = delete;
  pixman_image_t* image() const { return image_; }
  void Commit();

 private:
  Bitmap* bitmap_;
  pixman_image_t* image_ = nullptr;
  std::vector<uint32_t> unpacked_;
  bool owned_ = false;
};

// COLORREF to and from pixman's colour.
pixman_color_t ToPixmanColor(COLORREF c);
// One pixel as COLORREF (channels expanded by bit replication, as pixman does).
COLORREF ReadPixel(const Bitmap& bitmap, int x, int y);
// The colour that c becomes once stored in bitmap's layout, as its raw pixel value.
uint32_t EncodePixel(const Bitmap& bitmap, COLORREF c);
// Fills a rectangle (clipped to the bitmap) with a colour.
void FillBitmapRect(Bitmap* bitmap, int x, int y, int w, int h, COLORREF c);
// Maps destination pixels onto a source rectangle, p -> src + (p - dst) * srcLen / dstLen, in
// pixman's fixed point: what a stretch gives pixman, and what the direct loops sample through.
pixman_transform_t ScaleTransform(int dx, int dy, int dw, int dh, double sx, double sy, int sw, int sh);
// TransparentImage by a direct loop where the layouts allow one (false: not done, use pixman).
bool KeyedCopyDirect(Bitmap* dst, int xDest, int yDest, int wDest, int hDest, const Bitmap& src, int xSrc, int ySrc,
                     int wSrc, int hSrc, COLORREF crTransparent);
// Copies a bitmap's whole picture into a new 32-bit x8r8g8b8 buffer, top row first.
std::vector<uint32_t> ToXrgb(Bitmap* bitmap);

// The pixels of a picture decoded by a codec, top row first, stride a multiple of 4.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  pixman_format_code_t format = PIXMAN_x8r8g8b8;
  int stride = 0;
  std::vector<uint32_t> pixels;
};

// The largest picture the decoders and the BMP loader accept on either side.
constexpr int kMaxPictureSide = ::kMaxPictureSide;

}  // namespace gdi

// The picture decoders behind DecompressImageIndirect. Each answers false, having allocated
// nothing large, for a picture that is corrupt, truncated or larger than maxWidth x maxHeight.
namespace imgdec {

bool DecodeBmp(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out);
bool DecodePng(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out);
bool DecodeJpeg(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out);
bool DecodeGif(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out);
// A declared size that the data could not possibly fill (no codec packs more than about 8000
// pixels into a byte) is refused before its pixels are allocated.
bool Plausible(int width, int height, size_t dataSize, int maxWidth, int maxHeight);

}  // namespace imgdec
