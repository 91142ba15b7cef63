// BMP files through SHLoadDIBitmap and every picture format through DecompressImageIndirect,
// good files and crafted bad ones, and PNG output read back.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gdi_test_util.h"
#include "support/bmp_file.h"
#include "support/host_file.h"

namespace {

// Encodes a small grid of known colours as BMP files, or reads stored fixtures, and feeds the
// bytes to SHLoadDIBitmap through the device root and to DecompressImageIndirect through a
// callback stream. The resulting bitmaps are compared with the expected colours pixel by pixel,
// while spoiled input must give a null bitmap. Decode wraps most decoder calls, so its checks on
// reads and progress apply to good and bad input alike. A bitmap from either loader belongs to the
// test, which deletes it after ExpectPixels has deselected it.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  return testkit::ReadHostBytes(std::string(ZEN_SOURCE_DIR) + "/tests/gdi/fixtures/" + name);
}

// Each channel is 0 or 255, so these colours pass through 5-bit and 6-bit channels unchanged and
// the BMP tests can compare with tolerance 0. All six differ, so a swapped row, column or channel
// shows up.
const COLORREF kGrid[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                              {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 255)}};
// One bit per pixel holds just two colours; the two rows differ, so a flipped image is still
// noticed.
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
std::u16string PutOnDevice(const std::string& name, const std::vector<uint8_t>& bytes) {
  testkit::WriteHostFile(simdev::Root() + "/" + name, bytes);
  return u"\\" + simdev::FromUtf8(name);
}

// Input and record of one decode: pos walks through data, and the other fields keep what the
// decoder did, for Decode to check afterwards.
struct Stream {
  std::vector<uint8_t> data;
  size_t pos = 0;
  int reads = 0;
  LPSTR lastBuffer = nullptr;
  DWORD largestAsk = 0;
  int progress = 0;
};

// Hands out at most wanted bytes and moves pos on by as much. With 2500 bytes and asks of 1024 it
// returns 1024, 1024, 452 and then 0, which marks the end.
DWORD CALLBACK StreamRead(LPSTR buffer, DWORD wanted, LPARAM user) {
  auto* s = reinterpret_cast<Stream*>(user);
  s->reads++;
  s->lastBuffer = buffer;
  s->largestAsk = std::max(s->largestAsk, wanted);
  size_t n = std::min<size_t>(wanted, s->data.size() - s->pos);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n) memcpy(buffer, s->data.data() + s->pos, n);
  s->pos += n;
  return static_cast<DWORD>(n);
}

void CALLBACK StreamProgress(IImageRender*, BOOL complete, LPARAM user) {
  EXPECT_TRUE(complete);
  reinterpret_cast<Stream*>(user)->progress++;
}

struct Decoded {
  HRESULT hr = E_FAIL;
  HBITMAP bitmap = nullptr;
  Stream stream;
};

// The request holds pointers to the local d and work, so it must not be used once this function
// returns.
Decoded Decode(const std::vector<uint8_t>& bytes, int depth = 16, int maxW = 10000, int maxH = 10000) {
  Decoded d;
  d.stream.data = bytes;
  BYTE work[1024] = {};
  d.bitmap = reinterpret_cast<HBITMAP>(1);  // the decoder must overwrite it
  DecompressRequest r{};
  r.dwSize = 60;
  r.pbBuffer = work;
  r.dwBufferMax = sizeof(work);
  r.phBM = &d.bitmap;
  r.iBitDepth = depth;
  r.lParam = reinterpret_cast<LPARAM>(&d.stream);
  r.iScale = 100;
  r.iMaxWidth = maxW;
  r.iMaxHeight = maxH;
  r.pfnGetData = StreamRead;
  r.pfnImageProgress = StreamProgress;
  r.crTransparentOverride = 0xFFFFFFFF;
  d.hr = DecompressImageIndirect(&r);
  // These checks hold for failing input too: even an empty stream must be asked for a full 1024
  // bytes, and a refused picture still reports progress once.
  EXPECT_EQ(d.stream.lastBuffer, reinterpret_cast<LPSTR>(work)) << "reads go into the request's buffer";
  EXPECT_EQ(d.stream.largestAsk, DWORD(sizeof(work))) << "no read asks for more than the buffer holds";
  EXPECT_EQ(d.stream.progress, 1) << "progress is reported once";
  return d;
}

// Compares from the top left, and rows may cover less than the bitmap: the JPEG cases give one row
// of eight. bm must not be selected into another DC, since a bitmap can be in only one at a time.
void ExpectPixels(HBITMAP bm, const std::vector<std::vector<COLORREF>>& rows, int tolerance, const std::string& what) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (size_t y = 0; y < rows.size(); y++)
    for (size_t x = 0; x < rows[y].size(); x++) {
      COLORREF got = GetPixel(dc, static_cast<int>(x), static_cast<int>(y)), want = rows[y][x];
      // CLR_INVALID marks a pixel whose colour does not matter.
      if (want == CLR_INVALID) continue;
      // The worst channel decides: with tolerance 24, RGB(235, 10, 0) passes for pure red with
      // differences 20, 10 and 0, while RGB(230, 0, 0) fails by 25.
      int worst = std::max({std::abs(GetRValue(got) - GetRValue(want)), std::abs(GetGValue(got) - GetGValue(want)),
                            std::abs(GetBValue(got) - GetBValue(want))});
      EXPECT_LE(worst, tolerance) << what << " pixel " << x << "," << y << ": saw " << std::hex << got << " wanted "
                                  << want;
    }
  // A bitmap still selected into a DC cannot be deleted, and the callers delete bm next.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Later tests take entry 2, the 8-bit bottom-up one, by its index, so it must keep its place.
// Plain 16 bits means 5-5-5; the 5-6-5 layout needs its masks.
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

// The rows are listed top first whatever s.topDown says, because GetPixel counts from the top for
// both row orders.
std::vector<std::vector<COLORREF>> GridOf(const BmpSpec& s) {
  const COLORREF(*grid)[3] = s.bpp == 1 ? kMonoGrid : kGrid;
  return {{grid[0][0], grid[0][1], grid[0][2]}, {grid[1][0], grid[1][1], grid[1][2]}};
}

// Corrupt or hostile BMP files, each made from a good 8-bit one.
struct BadBmp {
  const char* what;
  // Changes a freshly built good file in place, so each case has one defect to be refused for.
  void (*spoil)(std::vector<uint8_t>* f);
};

// Writes little-endian, as BMP fields are: Set32(f, 10, 20) stores 20, 0, 0, 0 at bytes 10 to 13.
// The vector is not grown, so it must already hold at + 4 bytes.
void Set32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*f)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets follow the BMP layout: 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes,
// 28 depth, 30 compression, 46 colours used. A row is three index bytes and one of padding, so
// cutting 3 bytes leaves one pixel of the last row. At 60000 by 60000 the pixels need
// 3,600,000,000 bytes, past a signed 32-bit size, and a width of 0x7FFFFFFF times 8 bits does not
// fit in 32 bits.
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

TEST_F(GdiTest, ShLoadDibitmapReadsEveryPlainBmp) {
  for (const BmpSpec& s : kBmpSpecs) {
    // Each variant overwrites the same file, so a loader that kept an earlier picture by its path
    // would fail here.
    std::u16string path = PutOnDevice("variant.bmp", BuildBmp(s));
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
  HBITMAP bm = SHLoadDIBitmap(u"\\GAUGE.BMP");
  EXPECT_NE(bm, nullptr) << "name in other case";
  DeleteObject(bm);
  EXPECT_EQ(SHLoadDIBitmap(u"\\no such file.bmp"), nullptr);
  EXPECT_EQ(SHLoadDIBitmap(nullptr), nullptr);
}

// Spelled as stored or not, a picture is read only from a regular file reached without a link
// and inside the root.
TEST_F(GdiTest, SHLoadDIBitmapReadsOnlyRegularFilesInsideTheRoot) {
  namespace fs = std::filesystem;
  const std::vector<uint8_t> bmp = BuildBmp(kBmpSpecs[2]);
  const fs::path root = simdev::Root();
  // A sibling of the root, named after it; the case that climbs out with ".." leads here.
  const fs::path outside = root.parent_path() / (root.filename().string() + "-pictures-outside");
  fs::create_directories(outside);
  // PutOnDevice writes under the root, so this file is written directly. The temporary stream
  // closes at the end of the statement, before anything reads the file.
  std::ofstream(outside / "out.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  fs::create_directories(root / "Skins" / "Deep");
  PutOnDevice("Skins/Deep/Pic.bmp", bmp);
  fs::create_directories(root / "Skins" / "folder.bmp");
  // Three links: to a folder outside, to a file outside and to a folder inside. The last shows
  // that a link is refused even where its target would be allowed.
  fs::create_symlink(outside, root / "Skins" / "away");
  fs::create_symlink(outside / "out.bmp", root / "Skins" / "link.bmp");
  fs::create_symlink(root / "Skins" / "Deep", root / "Skins" / "inner");
  // Opening a pipe for reading normally waits for a writer, and none comes, so a loader that opens
  // before it checks the file type can hang here.
  ASSERT_EQ(mkfifo((root / "Skins" / "pipe.bmp").c_str(), 0644), 0);
  const std::string away = root.filename().string() + "-pictures-outside";
  // Accepted paths may differ in case, use '/', omit the leading separator or hold a ".." that
  // stays inside the root. The outside link is also tried in another case, so refusing it cannot
  // depend on an exact name match.
  struct Case {
    std::u16string path;
    bool loads;
  } cases[] = {
      {u"\\Skins\\Deep\\Pic.bmp", true},
      {u"\\skins\\DEEP\\pic.BMP", true},
      {u"Skins/./Deep/../Deep/Pic.bmp", true},
      {u"\\Skins\\away\\out.bmp", false},
      {u"\\Skins\\AWAY\\out.bmp", false},
      {u"\\Skins\\link.bmp", false},
      {u"\\Skins\\inner\\Pic.bmp", false},
      {u"\\..\\" + simdev::FromUtf8(away) + u"\\out.bmp", false},
      {simdev::FromUtf8((outside / "out.bmp").string()), false},
      {u"\\Skins\\folder.bmp", false},
      {u"\\Skins\\pipe.bmp", false},
      {u"\\Skins\\Deep\\Pic.bmp\\x", false},
  };
  for (const Case& c : cases) {
    HBITMAP bm = SHLoadDIBitmap(c.path.c_str());
    EXPECT_EQ(bm != nullptr, c.loads) << simdev::ToUtf8(c.path);
    if (bm) DeleteObject(bm);
  }
  fs::remove_all(outside);
}

TEST_F(GdiTest, BadBmpFilesAreRefusedByBothLoaders) {
  for (const BadBmp& bad : kBadBmps) {
    std::vector<uint8_t> f = BuildBmp({8, false, BI_RGB, {}});
    bad.spoil(&f);
    std::u16string path = PutOnDevice("bad.bmp", f);
    HBITMAP bm = SHLoadDIBitmap(path.c_str());
    EXPECT_EQ(bm, nullptr) << "SHLoadDIBitmap: " << bad.what;
    if (bm) DeleteObject(bm);
    // The decoder gets the same bytes from memory, so both loaders must refuse the same defects.
    Decoded d = Decode(f);
    EXPECT_EQ(d.hr, E_FAIL) << "decoder: " << bad.what;
    EXPECT_EQ(d.bitmap, nullptr) << "decoder: " << bad.what;
    if (d.bitmap) DeleteObject(d.bitmap);
  }
}

// Nine files at three depths make 27 decodes. The request's depth sets the result: a 1-bit file
// asked for at 16 gives a 16-bit bitmap, where SHLoadDIBitmap would keep 1 bit.
TEST_F(GdiTest, DecoderReadsBmpIntoTheAskedDepth) {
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

TEST_F(GdiTest, DecoderReadsPngJpegAndGif) {
  const COLORREF W = RGB(255, 255, 255), R = RGB(255, 0, 0), B = RGB(0, 0, 255), G = RGB(0, 255, 0);
  const COLORREF D = RGB(40, 40, 40), L = RGB(200, 200, 200), X = CLR_INVALID;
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
      {"bad_index.gif", 2, 1, 0, {{B, RGB(0, 0, 0)}}},
  };
  for (const Case& c : cases) {
    // At 32 bits each channel keeps 8 bits, so greys such as 127 or 40 are not also rounded to a
    // 5-bit channel.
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

TEST_F(GdiTest, BadPicturesFailCleanly) {
  const char* files[] = {"truncated.png", "huge.png",      "declared_large.png", "zero.png",      "truncated.jpg",
                         "huge.jpg",      "huge.gif",      "zero_frame.gif"};
  for (const char* file : files) {
    std::vector<uint8_t> bytes = ReadFixture(file);
    // Empty input is refused as well, so a fixture that read as nothing would pass the checks
    // below for the wrong reason.
    ASSERT_FALSE(bytes.empty()) << file;
    Decoded d = Decode(bytes);
    EXPECT_EQ(d.hr, E_FAIL) << file;
    EXPECT_EQ(d.bitmap, nullptr) << file;
  }
  // These streams end before any picture data. The last two carry a valid signature, so
  // recognising the format must not be enough to succeed.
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
  // The picture is 16 by 8, so 15 and 7 are each one too small; the other limit stays at 100 so
  // that a single limit causes each failure.
  EXPECT_EQ(d.hr, E_FAIL) << "wider than iMaxWidth";
  d = Decode(ReadFixture("halves.jpg"), 16, 100, 7);
  EXPECT_EQ(d.hr, E_FAIL) << "taller than iMaxHeight";
}

// A stream that never ends is cut off and the decode fails.
TEST_F(GdiTest, EndlessStreamIsCutOff) {
  // Read never returns 0, so the decoder sees no end of data and must stop by its own limit. It
  // fills only wanted bytes; a decoder that believed the larger count would run past its buffer.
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
  // The limit is 64 MiB: 67,108,864 / 4096 = 16,384 reads, plus one in which the excess can be
  // noticed.
  EXPECT_LE(reads, uint64_t(64 << 20) / sizeof(work) + 1) << "reads before the cut";
}

TEST_F(GdiTest, SavedPngDecodesToTheSamePixels) {
  HDC screen = simdev::CreateScreenDC(3, 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) SetPixel(screen, x, y, kGrid[y][x]);
  std::string file = simdev::Root() + "/saved.png";
  std::string error;
  ASSERT_TRUE(simdev::SavePng(screen, file, &error)) << error;
  // Reading the file back compares pixels rather than file bytes, so the encoder's compression may
  // change without breaking the test.
  Decoded d = Decode(testkit::ReadHostBytes(file), 24);
  ASSERT_EQ(d.hr, S_OK);
  ExpectPixels(d.bitmap, {{kGrid[0][0], kGrid[0][1], kGrid[0][2]}, {kGrid[1][0], kGrid[1][1], kGrid[1][2]}}, 0,
               "saved PNG");
  EXPECT_TRUE(simdev::SaveBitmapPng(d.bitmap, file, &error)) << error;
  // The folders do not exist, so a save must fail rather than create them.
  EXPECT_FALSE(simdev::SaveBitmapPng(d.bitmap, simdev::Root() + "/no/such/folder/x.png", &error));
  EXPECT_FALSE(error.empty()) << "a failed save says why";
  DeleteObject(d.bitmap);
  simdev::DeleteScreenDC(screen);
}
