// Loading: the shortcuts of both loads, what the decoder is handed, the placeholder's life, and
// pictures that must fail without touching what the surface holds.
#include <gtest/gtest.h>

#include "image_test_support.h"

using namespace imgtest;

namespace {

// Loads pictures from files and resources into an ImageSurface and checks what it decodes, keeps
// and releases. Three kinds of evidence are combined: pixels and sizes read from the surface,
// counts of live GDI objects before and after, and the decode requests that a RecordDecodes
// collects while it lives. The decode count tells a real load from a shortcut, since both return
// 1. Two further tests call the read callbacks directly, without a surface or the fixture.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

class ImageLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen DC is made before a test takes its starting GDI counts, so it never shows up as a
    // difference.
    screen_ = simdev::CreateScreenDC(176, 220);
    WriteDeviceFile(u"\\Storage\\red.bmp", BmpFile(20, 10, Solid(kRed)));
    WriteDeviceFile(u"\\Storage\\blue.bmp", BmpFile(12, 7, Solid(kBlue)));
    // Registered resources outlive a test, so they are cleared on both sides of it; otherwise a
    // name left by an earlier test could be found here.
    simdev::ClearResources();
  }
  void TearDown() override {
    simdev::DeleteScreenDC(screen_);
    simdev::ClearResources();
  }
  HDC screen_ = nullptr;
};

TEST_F(ImageLoad, FirstLoadMakesScreenSizedPlaceholderAndDeletesItWhenDisplaced) {
  simdev::GdiCounts start = simdev::LiveGdiObjects();
  {
    ImageSurface surface;
    // Without a DC the answer is 0; once a load has prepared one, a point outside the bitmap gives
    // CLR_INVALID instead.
    EXPECT_EQ(surface.GetPixelAt(0, 0), 0u) << "never loaded";
    // Even a load that finds no file first prepares the surface's DC and a bitmap of the screen's
    // size, which the counts below show.
    EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\missing.bmp")), 0);
    EXPECT_EQ(surface.IsLoaded(), 0);
    simdev::GdiCounts prepared = simdev::LiveGdiObjects();
    EXPECT_EQ(prepared.dcs, start.dcs + 1);
    EXPECT_EQ(prepared.bitmaps, start.bitmaps + 1) << "the placeholder";
    // The placeholder has the screen's size: its last pixel is readable, the next one is not.
    EXPECT_NE(surface.GetPixelAt(175, 219), CLR_INVALID);
    EXPECT_EQ(surface.GetPixelAt(176, 0), CLR_INVALID);

    EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
    simdev::GdiCounts loaded = simdev::LiveGdiObjects();
    EXPECT_EQ(loaded.dcs, start.dcs + 1);
    // Still one bitmap more than at the start: the picture has taken the placeholder's place in
    // the DC, and the placeholder was deleted rather than kept beside it.
    EXPECT_EQ(loaded.bitmaps, start.bitmaps + 1) << "the picture alone";
    EXPECT_EQ(surface.GetImageWidth(), 20);
    EXPECT_EQ(surface.GetImageHeight(), 10);
    EXPECT_EQ(surface.GetPixelAt(19, 9), kRed);
  }
  EXPECT_TRUE(simdev::LiveGdiObjects() == start);
}

TEST_F(ImageLoad, PlaceholderThatNoPictureDisplacedGoesWithTheSurface) {
  simdev::GdiCounts start = simdev::LiveGdiObjects();
  {
    // Neither load finds a picture, so the placeholder is still in the DC when the surface is
    // destroyed, and the destructor has to release both.
    ImageSurface surface;
    EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\missing.bmp")), 0);
    EXPECT_EQ(surface.LoadFromResource(screen_, TEXT("NONE"), RT_RCDATA, nullptr), 0);
  }
  EXPECT_TRUE(simdev::LiveGdiObjects() == start);
}

TEST_F(ImageLoad, EveryLoadHandsTheDecoderTheSameRequest) {
  std::vector<uint8_t> bytes = BmpFile(30, 30, Solid(kBlue));  // 2754 bytes: three chunks
  simdev::RegisterResource(nullptr, TEXT("PIC"), RT_RCDATA, bytes);
  RecordDecodes decodes;
  ImageSurface surface;
  ASSERT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
  ASSERT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\blue.bmp")), 1);
  ASSERT_EQ(surface.LoadFromResource(screen_, TEXT("PIC"), RT_RCDATA, nullptr), 1);
  // All three loads must reach the decoder for the indexes below to hold: 0 and 1 are the files, 2
  // is the resource.
  ASSERT_EQ(decodes.count(), 3u);
  for (size_t i = 0; i < decodes.count(); ++i) {
    const DecodeRecord& d = Decodes()[i];
    const bool file = i < 2;
    SCOPED_TRACE(testing::Message() << "load " << i);
    EXPECT_EQ(d.request.dwSize, sizeof(DecompressRequest));
    EXPECT_EQ(d.request.dwBufferMax, 1024u);
    // The recorder copied the buffer when the request arrived, before any chunk was read into it.
    EXPECT_EQ(d.bufferOnEntry, std::vector<uint8_t>(1024, 0)) << "zero-filled";
    EXPECT_EQ(d.request.dwBufferCurrent, 0u);
    EXPECT_NE(d.request.phBM, nullptr);
    EXPECT_EQ(d.request.ppImageRender, nullptr);
    EXPECT_EQ(d.request.iBitDepth, GetDeviceCaps(screen_, BITSPIXEL));
    EXPECT_NE(d.request.hdc, nullptr);
    EXPECT_NE(d.request.hdc, screen_) << "the surface's own DC";
    EXPECT_EQ(d.request.iScale, 100);
    EXPECT_EQ(d.request.iMaxWidth, 10000);
    EXPECT_EQ(d.request.iMaxHeight, 10000);
    EXPECT_EQ(d.request.pfnGetData, file ? ReadFileChunk : ReadResourceChunk);
    EXPECT_EQ(d.request.pfnImageProgress, OnDecodeProgress);
    EXPECT_EQ(d.request.crTransparentOverride, 0xFFFFFFFFu);
    // The callback's parameter carries the open file or the resource reader, so neither null nor
    // the failed-open handle may reach the decoder.
    EXPECT_NE(d.request.lParam, 0);
    EXPECT_NE(d.request.lParam, (LPARAM)INVALID_HANDLE_VALUE);
  }
  EXPECT_EQ(Decodes()[0].request.hdc, Decodes()[2].request.hdc) << "one DC for every load";
  // The resource is delivered in work-buffer chunks, then the end.
  const DecodeRecord& resource = Decodes()[2];
  // Each read asks for a full buffer, but the answers shrink at the end, so it is the sum of the
  // answers that must equal the resource's size.
  DWORD total = 0;
  for (size_t i = 0; i < resource.readSizes.size(); ++i) {
    EXPECT_EQ(resource.readSizes[i], 1024u) << "read " << i;
    total += resource.readResults[i];
  }
  EXPECT_EQ(total, bytes.size());
  EXPECT_EQ(surface.GetImageWidth(), 30);
  EXPECT_EQ(surface.GetPixelAt(29, 29), kBlue);
}

TEST_F(ImageLoad, FileShortcuts) {
  RecordDecodes decodes;
  simdev::RegisterResource(nullptr, MAKEINTRESOURCEW(7), RT_RCDATA, BmpFile(4, 4, Solid(kBlue)));
  ImageSurface surface;
  EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
  EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\STORAGE\\RED.BMP")), 1) << "the same path in other case";
  // One decode for two successful loads: the remembered path is compared without regard to case,
  // and a match returns 1 without decoding.
  EXPECT_EQ(decodes.count(), 1u);
  // A load that could not open its file changes nothing, so the first path still matches.
  EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\missing.bmp")), 0);
  EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
  // The missing file never reached the decoder and did not replace the remembered path, so the
  // count stays at 1.
  EXPECT_EQ(decodes.count(), 1u);
  EXPECT_EQ(surface.GetImageWidth(), 20);
  // After a resource load the remembered path is empty: the same file is decoded again.
  EXPECT_EQ(surface.LoadFromResource(screen_, MAKEINTRESOURCEW(7), RT_RCDATA, nullptr), 1);
  EXPECT_EQ(surface.GetImageWidth(), 4);
  EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
  // The three decodes are the first red.bmp, the resource, and red.bmp again.
  EXPECT_EQ(decodes.count(), 3u);
  EXPECT_EQ(surface.GetImageWidth(), 20);
}

TEST_F(ImageLoad, ResourceShortcutsCompareModuleAndNameAsValues) {
  RecordDecodes decodes;
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  static const WCHAR kName[] = TEXT("SKIN");
  // A copy of the same text at another address; only a comparison of the pointers themselves can
  // tell it from kName.
  WCHAR sameText[8];
  StringCchCopyW(sameText, 8, kName);
  simdev::RegisterResource(self, kName, RT_RCDATA, BmpFile(6, 5, Solid(kRed)));
  ImageSurface surface;
  // A step that adds no decode was answered by the shortcut. The null load stores the real module
  // handle, so a second null differs from it and decodes again, while passing self matches. After
  // sameText has been stored, kName no longer matches, which brings the count to 4.
  struct Step {
    LPCWSTR name;
    LPCWSTR type;
    HMODULE module;
    size_t decodesAfter;
  } steps[] = {
      {kName, RT_RCDATA, nullptr, 1},
      {kName, RT_RCDATA, nullptr, 2},   // null never matches the module actually stored
      {kName, RT_RCDATA, self, 2},      // the module stored by the null load, given explicitly
      {kName, RT_BITMAP, self, 2},      // the type takes no part, even one not registered
      {sameText, RT_RCDATA, self, 3},   // the same text at another address is another name
      {kName, RT_RCDATA, self, 4},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(surface.LoadFromResource(screen_, s.name, s.type, s.module), 1);
    EXPECT_EQ(decodes.count(), s.decodesAfter);
  }
  EXPECT_EQ(surface.GetImageWidth(), 6);
}

TEST_F(ImageLoad, MissingSourcesKeepThePicture) {
  ImageSurface surface;
  ASSERT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
  // Both loads fail before they have a picture, so the one in the surface must keep its size and
  // pixels.
  EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\nothing.png")), 0);
  EXPECT_EQ(surface.LoadFromResource(screen_, TEXT("NONE"), RT_RCDATA, nullptr), 0);
  EXPECT_EQ(surface.IsLoaded(), 1);
  EXPECT_EQ(surface.GetImageWidth(), 20);
  EXPECT_EQ(surface.GetImageHeight(), 10);
  EXPECT_EQ(surface.GetPixelAt(0, 0), kRed);
}

struct BadPicture {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Builds pictures that must all be refused, most of them a good 8x8 picture that is cut short or
// has header fields overwritten. The 10001 sizes are one past the limit of 10000 that the surface
// sends with each request.
std::vector<BadPicture> BadPictures() {
  std::vector<uint8_t> png = MakePng(8, 8, Solid(kBlue));
  std::vector<uint8_t> bmp = BmpFile(8, 8, Solid(kBlue));
  std::vector<BadPicture> list;
  list.push_back({"empty file", {}});
  list.push_back({"garbage", std::vector<uint8_t>(3000, 0xA5)});
  list.push_back({"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)});
  list.push_back({"PNG cut in its data", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)});
  list.push_back({"PNG wider than 10000", WithPngSize(png, 10001, 8)});
  list.push_back({"PNG taller than 10000", WithPngSize(png, 8, 10001)});
  list.push_back({"PNG of 2^31 x 2^31", WithPngSize(png, 0x7FFFFFFF, 0x7FFFFFFF)});
  // The headers take 54 bytes, so 60 leaves six bytes of pixels, two pixels out of 64.
  list.push_back({"BMP cut in its pixels", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60)});
  std::vector<uint8_t> wide = bmp;
  // BMP fields are little-endian: bytes 11 27 00 00 are 0x2711 = 10001. The width sits at offset
  // 18 and the height at 22.
  wide[18] = 0x11, wide[19] = 0x27, wide[20] = 0, wide[21] = 0;  // width 10001
  list.push_back({"BMP wider than 10000", wide});
  std::vector<uint8_t> huge = bmp;
  huge[18] = huge[19] = huge[20] = 0xFF, huge[21] = 0x7F;
  huge[22] = huge[23] = huge[24] = 0xFF, huge[25] = 0x7F;
  list.push_back({"BMP header of 2^31 x 2^31", huge});
  std::vector<uint8_t> offset = bmp;
  // Offset 10 holds where the pixels start; FF FF FF 7F puts that 2^31 - 1 bytes into the file.
  offset[10] = offset[11] = offset[12] = 0xFF, offset[13] = 0x7F;
  list.push_back({"BMP pixels far past the end", offset});
  std::vector<uint8_t> palette = bmp;
  palette[28] = 8;                                                  // 8 bits per pixel
  palette[46] = palette[47] = palette[48] = 0xFF, palette[49] = 0x7F;  // 2^31 colours
  list.push_back({"BMP with a colour table past the end", palette});
  list.push_back({"GIF header only", {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, 0x80, 0, 0}});
  list.push_back({"JPEG start and end only", {0xFF, 0xD8, 0xFF, 0xD9}});
  return list;
}

TEST_F(ImageLoad, BadPicturesFailAndKeepWhatTheSurfaceHeld) {
  for (const BadPicture& bad : BadPictures()) {
    SCOPED_TRACE(bad.name);
    WriteDeviceFile(u"\\Storage\\bad.pic", bad.bytes);
    simdev::RegisterResource(nullptr, TEXT("BAD"), RT_RCDATA, bad.bytes);
    {
      ImageSurface fresh;
      EXPECT_EQ(fresh.LoadFromFile(screen_, TEXT("\\Storage\\bad.pic")), 0);
      EXPECT_EQ(fresh.IsLoaded(), 0);
      EXPECT_EQ(fresh.GetImageWidth(), 0);
    }
    ImageSurface surface;
    ASSERT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
    // Counted with the good picture loaded, so whatever a failed decode makes and does not release
    // shows as a difference.
    simdev::GdiCounts held = simdev::LiveGdiObjects();
    EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\bad.pic")), 0);
    EXPECT_EQ(surface.LoadFromResource(screen_, TEXT("BAD"), RT_RCDATA, nullptr), 0);
    EXPECT_TRUE(simdev::LiveGdiObjects() == held);
    EXPECT_EQ(surface.IsLoaded(), 1);
    EXPECT_EQ(surface.GetImageWidth(), 20);
    EXPECT_EQ(surface.GetImageHeight(), 10);
    EXPECT_EQ(surface.GetPixelAt(10, 5), kRed);
    // The remembered path is still the good picture's.
    RecordDecodes decodes;
    EXPECT_EQ(surface.LoadFromFile(screen_, TEXT("\\Storage\\red.bmp")), 1);
    // The load above returned 1 without a decode, so the shortcut still matched red.bmp after two
    // failures.
    EXPECT_EQ(decodes.count(), 0u);
  }
}

TEST(ImageReadCallbacks, ResourceChunks) {
  std::vector<BYTE> data(2048);
  // Neighbouring bytes differ and the pattern repeats only after 256, so a chunk copied from a
  // slightly wrong position is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
  // The answer is the smaller of what is wanted and what is left: 2048 bytes at 1100 leave 948.
  // For 300 bytes at 100, adding 0xFFFFFFF0 in 32 bits wraps to 84, before the start, yet the
  // remaining 200 bytes must come back.
  struct Case {
    DWORD size;
    DWORD pos;
    DWORD wanted;
    DWORD expected;
  } cases[] = {
      {300, 0, 1024, 300},
      {300, 300, 1024, 0},
      {2048, 1024, 1024, 1024},
      {2048, 1000, 1024, 1024},
      {2048, 1100, 1024, 948},
      {300, 0, 0xFFFFFFFF, 300},
      // Requests whose end wraps past 2^32 still stop at the data's end.
      {300, 100, 0xFFFFFFF0, 200},
      {300, 299, 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes at " << c.pos << ", " << c.wanted << " wanted");
    ResourceReader reader = {c.pos, c.size, data.data(), nullptr, nullptr};
    // The buffer is far smaller than the largest request; the read stays inside it because the
    // data's end limits the copy.
    std::vector<char> out(2048, 0);
    DWORD got = ReadResourceChunk(out.data(), c.wanted, (LPARAM)&reader);
    EXPECT_EQ(got, c.expected);
    // The position moves by what was delivered, not by what was asked for, so the next read
    // continues there.
    EXPECT_EQ(reader.m_readPos, c.pos + c.expected);
    for (DWORD i = 0; i < got; ++i) ASSERT_EQ(BYTE(out[i]), data[c.pos + i]) << "byte " << i;
  }
  char out[16];
  EXPECT_EQ(ReadResourceChunk(out, 16, 0), 0u) << "no reader";
  EXPECT_EQ(ReadFileChunk(out, 16, (LPARAM)INVALID_HANDLE_VALUE), 0u);
}

TEST(ImageReadCallbacks, FileChunksUntilTheEnd) {
  WriteDeviceFile(u"\\Storage\\bytes.bin", std::vector<uint8_t>(1500, 0x5A));
  HANDLE file = CreateFileW(TEXT("\\Storage\\bytes.bin"), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char out[1024];
  EXPECT_EQ(ReadFileChunk(out, 1024, (LPARAM)file), 1024u);
  // 1500 bytes are one full chunk of 1024 and a rest of 476; the read after that answers 0, which
  // marks the end.
  EXPECT_EQ(ReadFileChunk(out, 1024, (LPARAM)file), 476u);
  EXPECT_EQ(ReadFileChunk(out, 1024, (LPARAM)file), 0u);
  CloseHandle(file);
}

}  // namespace
