// BMP files through SHLoadDIBitmap and every picture format through DecompressImageIndirect,
// good files and crafted bad ones: the BMP forms the device takes, decided once, and the one
// transparency rule. Built for both platforms.
#include <string>

#include "picture_request.h"
#include "support/bmp_file.h"

namespace {

using Pictures = PictureTest;

const COLORREF kMonoGrid[2][3] = {{RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255)},
                                  {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)}};

struct BmpSpec {
  int bpp;
  bool topDown;
  DWORD compression;
  DWORD masks[3];
};

// A 3 x 2 BMP file of the grid above (black and white for 1 bit).
std::vector<uint8_t> BuildBmp(const BmpSpec& s) {
  const COLORREF(*grid)[3] = s.bpp == 1 ? kMonoGrid : kGrid;
  testkit::BmpFormat format;
  format.bitsPerPixel = s.bpp;
  format.topDown = s.topDown;
  format.compression = s.compression;
  for (int i = 0; i < 3; ++i) format.masks[i] = s.masks[i];
  if (s.bpp == 1) format.palette = {RGB(0, 0, 0), RGB(255, 255, 255)};
  else if (s.bpp <= 8) format.palette = {kGrid[0][0], kGrid[0][1], kGrid[0][2], kGrid[1][0], kGrid[1][1], kGrid[1][2]};
  return testkit::BmpFile(3, 2, [&](int x, int y) { return grid[y][x]; }, format);
}

// Writes bytes as a file in the device root and answers its device path.
testplatform::WString PutOnDevice(const std::string& name, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(testplatform::WriteDeviceFile("\\" + name, bytes)) << name;
  return testplatform::Wide("\\" + name);
}

const BmpSpec kBmpSpecs[] = {
    {1, false, BI_RGB, {}},
    {4, true, BI_RGB, {}},
    {8, false, BI_RGB, {}},
    {16, false, BI_RGB, {}},
    {16, true, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {24, false, BI_RGB, {}},
    {24, true, BI_RGB, {}},
    {32, false, BI_RGB, {}},
    {32, true, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}},
};

std::string Describe(const BmpSpec& s) {
  return std::to_string(s.bpp) + (s.compression == BI_BITFIELDS ? " bits bitfields" : " bits") +
         (s.topDown ? " top-down" : " bottom-up");
}

std::vector<std::vector<COLORREF>> GridOf(const BmpSpec& s) {
  const COLORREF(*grid)[3] = s.bpp == 1 ? kMonoGrid : kGrid;
  return {{grid[0][0], grid[0][1], grid[0][2]}, {grid[1][0], grid[1][1], grid[1][2]}};
}

// Corrupt or hostile BMP files, each made from a good 8-bit one.
struct BadBmp {
  const char* what;
  void (*spoil)(std::vector<uint8_t>* f);
};

void Set32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*f)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

const BadBmp kBadBmps[] = {
    {"truncated rows", [](std::vector<uint8_t>* f) { f->resize(f->size() - 3); }},
    {"RLE8", [](std::vector<uint8_t>* f) { Set32(f, 30, BI_RLE8); }},
    {"pixel offset past the end", [](std::vector<uint8_t>* f) { Set32(f, 10, 0x7FFFFFF0); }},
    {"pixel offset inside the header", [](std::vector<uint8_t>* f) { Set32(f, 10, 20); }},
    {"colour table of 300 entries", [](std::vector<uint8_t>* f) { Set32(f, 46, 300); }},
    {"colour table past the end", [](std::vector<uint8_t>* f) { Set32(f, 46, 256); }},
    {"zero width", [](std::vector<uint8_t>* f) { Set32(f, 18, 0); }},
    {"zero height", [](std::vector<uint8_t>* f) { Set32(f, 22, 0); }},
    {"huge declared size", [](std::vector<uint8_t>* f) { Set32(f, 18, 60000); Set32(f, 22, 60000); }},
    {"width that overflows the stride", [](std::vector<uint8_t>* f) { Set32(f, 18, 0x7FFFFFFF); }},
    {"two planes", [](std::vector<uint8_t>* f) { (*f)[26] = 2; }},
    {"core header", [](std::vector<uint8_t>* f) { Set32(f, 14, 12); }},
    {"header larger than the file", [](std::vector<uint8_t>* f) { Set32(f, 14, 0x10000); }},
    {"depth 2", [](std::vector<uint8_t>* f) { (*f)[28] = 2; }},
    {"not BM", [](std::vector<uint8_t>* f) { (*f)[0] = 'X'; }},
    {"only the file header", [](std::vector<uint8_t>* f) { f->resize(14); }},
};

}  // namespace

TEST_F(Pictures, ShLoadDibitmapReadsEveryPlainBmp) {
  for (const BmpSpec& s : kBmpSpecs) {
    testplatform::WString path = PutOnDevice("variant.bmp", BuildBmp(s));
    HBITMAP bm = SHLoadDIBitmap(path.c_str());
    ASSERT_NE(bm, nullptr) << Describe(s);
    BITMAP info{};
    GetObjectW(bm, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, s.bpp) << Describe(s) << ": keeps the file's depth";
    EXPECT_EQ(info.bmWidth, 3) << Describe(s);
    EXPECT_EQ(info.bmHeight, 2) << Describe(s);
    EXPECT_NE(info.bmBits, nullptr) << Describe(s) << ": a DIB section";
    ExpectPixels(bm, GridOf(s), 0, Describe(s));
    EXPECT_TRUE(DeleteObject(bm));
  }
  // The device compares names without case.
  PutOnDevice("Gauge.bmp", BuildBmp(kBmpSpecs[2]));
  HBITMAP bm = SHLoadDIBitmap(TEXT("\\GAUGE.BMP"));
  EXPECT_NE(bm, nullptr) << "name in other case";
  DeleteObject(bm);
  EXPECT_EQ(SHLoadDIBitmap(TEXT("\\no such file.bmp")), nullptr);
  EXPECT_EQ(SHLoadDIBitmap(nullptr), nullptr);
}

TEST_F(Pictures, BadBmpFilesAreRefusedByBothLoaders) {
  for (const BadBmp& bad : kBadBmps) {
    std::vector<uint8_t> f = BuildBmp({8, false, BI_RGB, {}});
    bad.spoil(&f);
    testplatform::WString path = PutOnDevice("bad.bmp", f);
    HBITMAP bm = SHLoadDIBitmap(path.c_str());
    EXPECT_EQ(bm, nullptr) << "SHLoadDIBitmap: " << bad.what;
    if (bm) DeleteObject(bm);
    Decoded d = Decode(f);
    EXPECT_EQ(d.hr, E_FAIL) << "decoder: " << bad.what;
    EXPECT_EQ(d.bitmap, nullptr) << "decoder: " << bad.what;
    if (d.bitmap) DeleteObject(d.bitmap);
  }
}

TEST_F(Pictures, DecoderReadsBmpIntoTheAskedDepth) {
  for (int depth : {16, 24, 32}) {
    for (const BmpSpec& s : kBmpSpecs) {
      Decoded d = Decode(BuildBmp(s), depth);
      ASSERT_EQ(d.hr, S_OK) << Describe(s) << " to " << depth;
      BITMAP info{};
      GetObjectW(d.bitmap, sizeof(info), &info);
      EXPECT_EQ(info.bmBitsPixel, depth) << Describe(s);
      ExpectPixels(d.bitmap, GridOf(s), 0, Describe(s) + " decoded to " + std::to_string(depth));
      DeleteObject(d.bitmap);
    }
  }
}

TEST_F(Pictures, DecoderReadsPngJpegAndGif) {
  const COLORREF W = RGB(255, 255, 255), R = RGB(255, 0, 0), B = RGB(0, 0, 255), G = RGB(0, 255, 0);
  const COLORREF D = RGB(40, 40, 40), L = RGB(200, 200, 200), X = CLR_INVALID;
  const COLORREF pastTheTable =
      KNOWN_DIFFERENCE(Win32, "WIC decodes a GIF index past the colour table as transparent, so white") ? W
                                                                                                         : RGB(0, 0, 0);
  struct Case {
    const char* file;
    int width, height, tolerance;
    std::vector<std::vector<COLORREF>> pixels;
  } cases[] = {
      // Alpha over white: transparent is white, half-transparent black is mid-grey.
      {"alpha.png", 3, 1, 1, {{R, W, RGB(127, 127, 127)}}},
      // JPEG blurs the edge between the halves: the four columns around it are not looked at.
      {"halves.jpg", 16, 8, 24, {{R, R, R, R, R, R, X, X, X, X, B, B, B, B, B, B}}},
      {"gray.jpg", 16, 8, 8, {{D, D, D, D, D, D, X, X, X, X, L, L, L, L, L, L}}},
      // The first frame only, on its screen; transparent and uncovered parts white.
      {"frames.gif", 4, 3, 0, {{W, W, W, W}, {W, R, B, W}, {W, W, R, W}}},
      {"interlaced.gif", 2, 9, 0, {{R, R}, {B, B}, {G, G}, {R, R}, {B, B}, {G, G}, {R, R}, {B, B}, {G, G}}},
      // An index past the colour table is drawn black.
      {"bad_index.gif", 2, 1, 0, {{B, pastTheTable}}},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(ReadFixture(c.file), 32);
    ASSERT_EQ(d.hr, S_OK) << c.file;
    BITMAP info{};
    GetObjectW(d.bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, c.width) << c.file;
    EXPECT_EQ(info.bmHeight, c.height) << c.file;
    ExpectPixels(d.bitmap, c.pixels, c.tolerance, c.file);
    DeleteObject(d.bitmap);
  }
}

TEST_F(Pictures, BadPicturesFailCleanly) {
  const char* files[] = {"truncated.png", "huge.png",      "declared_large.png", "zero.png",      "truncated.jpg",
                         "huge.jpg",      "huge.gif",      "zero_frame.gif"};
  for (const char* file : files) {
    std::vector<uint8_t> bytes = ReadFixture(file);
    ASSERT_FALSE(bytes.empty()) << file;
    Decoded d = Decode(bytes);
    EXPECT_EQ(d.hr, E_FAIL) << file;
    EXPECT_EQ(d.bitmap, nullptr) << file;
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"empty stream", {}}, {"unknown signature", {'I', 'I', '*', 0, 1, 2, 3}}, {"lone PNG signature",
               {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}}, {"GIF header only", {'G', 'I', 'F', '8', '9', 'a'}}};
  for (const Case& c : cases) {
    Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.hr, E_FAIL) << c.what;
    EXPECT_EQ(d.bitmap, nullptr) << c.what;
  }
  // Within the format but past the request's maxima.
  Decoded d = Decode(ReadFixture("halves.jpg"), 16, 15, 100);
  EXPECT_EQ(d.hr, E_FAIL) << "wider than iMaxWidth";
  d = Decode(ReadFixture("halves.jpg"), 16, 100, 7);
  EXPECT_EQ(d.hr, E_FAIL) << "taller than iMaxHeight";
}

// A stream that never ends is cut off and the decode fails.
TEST_F(Pictures, EndlessStreamIsCutOff) {
  struct Endless {
    static DWORD CALLBACK Read(LPSTR buffer, DWORD wanted, LPARAM user) {
      ++*reinterpret_cast<uint64_t*>(user);
      memset(buffer, 'B', wanted);
      return wanted + 100;  // claims more than it was asked for, too
    }
  };
  uint64_t reads = 0;
  HBITMAP bm = reinterpret_cast<HBITMAP>(1);
  BYTE work[4096];
  DecompressRequest r{};
  r.pbBuffer = work;
  r.dwBufferMax = sizeof(work);
  r.phBM = &bm;
  r.iBitDepth = 16;
  r.lParam = reinterpret_cast<LPARAM>(&reads);
  r.pfnGetData = Endless::Read;
  EXPECT_EQ(DecompressImageIndirect(&r), E_FAIL);
  EXPECT_EQ(bm, nullptr);
  EXPECT_LE(reads, uint64_t(64 << 20) / sizeof(work) + 1) << "reads before the cut";
}

// A memory DC answers for the display it was made compatible with, whatever bitmap it holds; the
// plug-in asks the decoder for that depth and makes its placeholder that large.
TEST_F(Pictures, AMemoryDcAnswersForTheDisplay) {
  const int display = KNOWN_DIFFERENCE(Win32, "a desktop display is 32 bits and larger than the device's: the decoder "
                                              "then works at 32 bits and the placeholder bitmap is larger")
                          ? 32
                          : 16;
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), display) << "with the stock bitmap";
  void* bits = nullptr;
  struct {
    BITMAPINFOHEADER header;
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = 4;
  info.header.biHeight = 4;
  info.header.biPlanes = 1;
  info.header.biBitCount = 24;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), display) << "with a 24-bit DIB section";
  EXPECT_GE(GetDeviceCaps(dc, HORZRES), 176);
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
}
