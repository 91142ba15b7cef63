// Effects: colour-keyed draw, the blend arithmetic, the scaled copy and centring on a canvas.
// Run on a 32-bit screen so that every byte of the arithmetic shows unrounded.
#include <gtest/gtest.h>

#include "image_test_support.h"

using namespace imgtest;

namespace {

// Draws small generated pictures through the surface's effects and reads single pixels back. Each
// test makes a Canvas, has Load write a picture file and load it into a fresh surface, calls the
// effect, then probes pixels, mostly the last one inside the expected area and the first one
// outside it. The fixture switches the simulated device's shared profile to 32 bits before the
// test body runs, so a Canvas made there already has that depth, and puts the old profile back
// afterwards. A scaled copy is a bitmap the test owns; a BitmapView reads it before it is deleted.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
// The effects treat this value differently: DrawTransparent takes it as the picture's own top-left
// colour, while DrawBlended leaves no colour out for it.
const COLORREF kDefaultKey = 0xC0C0C0;

class ImageEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile outlives the test, so the old one is kept before anything changes; TearDown
    // restores it even when a fatal assertion ended the test early.
    saved_ = simdev::Profile();
    simdev::DeviceProfile deep = saved_;
    deep.bitsPerPixel = 32;
    simdev::SetProfile(deep);
  }
  void TearDown() override { simdev::SetProfile(saved_); }
  // A picture file loaded into the surface, drawn on a screen of the canvas's format.
  void Load(ImageSurface* surface, HDC dc, int width, int height, const PixelFn& pixel) {
    // Each call overwrites the same path. A surface does not decode a path it already remembers,
    // so every new picture needs a new ImageSurface.
    WriteDeviceFile(u"\\Storage\\effect.bmp", BmpFile(width, height, pixel));
    // A fatal failure here returns from Load alone; the calling test goes on with a surface that
    // holds no picture.
    ASSERT_EQ(surface->LoadFromFile(dc, TEXT("\\Storage\\effect.bmp")), 1);
  }
  simdev::DeviceProfile saved_;
};

// What a bitmap the caller owns holds.
struct BitmapView {
  HDC dc;
  HGDIOBJ old;
  BITMAP info = {};
  BitmapView(HBITMAP bitmap) {
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    GetObjectW(bitmap, sizeof(info), &info);
  }
  ~BitmapView() {
    // The bitmap has to leave the DC before its owner can delete it, so a view must go out of
    // scope before DeleteObject is called on the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST_F(ImageEffects, DrawTransparentDefaultKeyIsTheTopLeftColour) {
  Canvas canvas(60, 60, kWhite);
  ImageSurface surface;
  // Red at the top-left and on the diagonal, blue elsewhere.
  Load(&surface, canvas.dc, 20, 10, [](int x, int y) { return x == y * 2 ? kRed : kBlue; });
  // Height 40 stretches the 10 rows four times, while -1 keeps the width of 20. Canvas (8, 10)
  // therefore shows picture (8 - 4, (10 - 2) / 4) = (4, 2), and the last pixel is (4 + 19, 2 + 39)
  // = (23, 41).
  EXPECT_NE(surface.DrawTransparent(canvas.dc, 4, 2, -1, 40, kDefaultKey), 0);
  EXPECT_EQ(canvas.At(4, 2), kWhite) << "red left out";
  EXPECT_EQ(canvas.At(5, 2), kBlue);
  EXPECT_EQ(canvas.At(8, 10), kWhite) << "picture (4, 2), red, stretched four times";
  EXPECT_EQ(canvas.At(23, 41), kBlue) << "own width, 40 high";
  EXPECT_EQ(canvas.At(24, 41), kWhite);
  EXPECT_EQ(canvas.At(23, 42), kWhite);
  // An explicit key leaves the blue out instead.
  canvas.Fill(0, 0, 60, 60, kWhite);
  EXPECT_NE(surface.DrawTransparent(canvas.dc, 0, 0, -1, -1, kBlue), 0);
  EXPECT_EQ(canvas.At(0, 0), kRed);
  EXPECT_EQ(canvas.At(1, 0), kWhite);
}

TEST_F(ImageEffects, BlendArithmetic) {
  // Each byte becomes destination * (100 - percent) / 100 plus picture * percent / 100, each part
  // cut to a whole number. A keyed pixel mixes the destination with itself, so white at 50 percent
  // gives 127 + 127 = 254. At 200 percent, -10 + 500 = 490 keeps only its low byte, 234; at -50
  // percent, 300 - 50 = 250.
  struct Case {
    const char* what;
    int percent;
    COLORREF destination;
    COLORREF picture;
    COLORREF key;
    COLORREF expected;
  } cases[] = {
      {"30 percent: 10 under 250 gives 7 + 75", 30, RGB(10, 10, 10), RGB(250, 250, 250), kDefaultKey,
       RGB(82, 82, 82)},
      {"each byte on its own", 30, RGB(10, 40, 90), RGB(250, 100, 0), kDefaultKey, RGB(82, 58, 63)},
      {"100 percent: the picture unchanged", 100, RGB(10, 40, 90), RGB(250, 100, 3), kDefaultKey,
       RGB(250, 100, 3)},
      {"0 percent: the destination unchanged", 0, RGB(10, 40, 90), RGB(250, 100, 3), kDefaultKey,
       RGB(10, 40, 90)},
      {"the default key leaves no colour out", 100, kWhite, RGB(0xC0, 0xC0, 0xC0), kDefaultKey,
       RGB(0xC0, 0xC0, 0xC0)},
      {"50 percent over a keyed pixel loses a step", 50, kWhite, kGreen, kGreen, RGB(254, 254, 254)},
      {"50 percent over an unkeyed pixel", 50, kWhite, kBlack, kGreen, RGB(127, 127, 127)},
      {"200 percent wraps in the low byte", 200, RGB(10, 10, 10), RGB(250, 250, 250), kDefaultKey,
       RGB(234, 234, 234)},
      {"-50 percent", -50, RGB(200, 200, 200), RGB(100, 100, 100), kDefaultKey, RGB(250, 250, 250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas(30, 20, kWhite);
    // Right and bottom are exclusive, so this covers exactly the 8 by 6 pixels the picture lands
    // on. The last blended pixel is (10, 7), and its right and lower neighbours must stay white.
    canvas.Fill(3, 2, 11, 8, c.destination);
    ImageSurface surface;
    COLORREF picture = c.picture;
    Load(&surface, canvas.dc, 8, 6, [picture](int, int) { return picture; });
    EXPECT_EQ(surface.DrawBlended(canvas.dc, 3, 2, c.percent, -1, -1, c.key), 1);
    EXPECT_EQ(canvas.At(3, 2), c.expected);
    EXPECT_EQ(canvas.At(10, 7), c.expected);
    EXPECT_EQ(canvas.At(11, 7), kWhite);
    EXPECT_EQ(canvas.At(10, 8), kWhite);
  }
}

TEST_F(ImageEffects, BlendMixesEveryPixelOfAPaddedRow) {
  // 5 pixels: 15 bytes and one byte of padding a row.
  Canvas canvas(20, 10, RGB(10, 40, 90));
  ImageSurface surface;
  Load(&surface, canvas.dc, 5, 3, Solid(RGB(250, 100, 0)));
  EXPECT_EQ(surface.DrawBlended(canvas.dc, 2, 1, 30, -1, -1, kDefaultKey), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The picture covers x 2 to 6 and y 1 to 3. Checking every row shows up a walk that forgets
      // the padding byte, since its colours would shift from the second row on.
      bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
      ASSERT_EQ(canvas.At(x, y), inside ? RGB(82, 58, 63) : RGB(10, 40, 90)) << x << "," << y;
    }
}

TEST_F(ImageEffects, BlendedDrawThatCannotMakeItsBitmapsLeavesTheDestination) {
  Canvas canvas(10, 10, kWhite);
  ImageSurface surface;
  Load(&surface, canvas.dc, 4, 4, Solid(kBlack));
  // Bitmaps of this size cannot be made, so the call must return 0 before it draws; black blended
  // at 50 percent would turn the white pixel grey.
  EXPECT_EQ(surface.DrawBlended(canvas.dc, 0, 0, 50, 0x7FFFFFFF, 0x7FFFFFFF, kDefaultKey), 0);
  EXPECT_EQ(canvas.At(0, 0), kWhite);
}

TEST_F(ImageEffects, ScaledCopyOnAWhiteCanvas) {
  // A -1 for one side derives it from the other by the picture's ratio: 40x10 at width 20 gives
  // height 5. Two -1 keep the picture's size. Unless both canvas sides are given, the canvas is a
  // square of the larger drawn side, which is why 60 and -1 still give 25x25.
  struct Case {
    int pictureWidth, pictureHeight;
    int width, height, canvasWidth, canvasHeight;
    int expectedCanvasWidth, expectedCanvasHeight;
    int drawnWidth, drawnHeight;
  } cases[] = {
      {200, 100, -1, 50, -1, -1, 100, 100, 100, 50},
      {50, 96, -1, 240, -1, -1, 240, 240, 124, 240},  // single precision: 124, not 125
      {30, 20, -1, -1, -1, -1, 30, 30, 30, 20},
      {40, 10, 20, -1, -1, -1, 20, 20, 20, 5},
      {40, 10, 25, 15, 60, 30, 60, 30, 25, 15},
      {40, 10, 25, 15, 60, -1, 25, 25, 25, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " to " << c.width << ","
                                    << c.height << "," << c.canvasWidth << "," << c.canvasHeight);
    Canvas screen(4, 4, kWhite);
    ImageSurface surface;
    // A black top-left corner, the key that the copy leaves out; blue elsewhere.
    Load(&surface, screen.dc, c.pictureWidth, c.pictureHeight,
         [](int x, int y) { return x == 0 && y == 0 ? kBlack : kBlue; });
    HBITMAP scaled = surface.CreateScaledBitmap(c.width, c.height, c.canvasWidth, c.canvasHeight);
    ASSERT_NE(scaled, nullptr);
    {
      BitmapView view(scaled);
      EXPECT_EQ(view.info.bmWidth, c.expectedCanvasWidth);
      EXPECT_EQ(view.info.bmHeight, c.expectedCanvasHeight);
      EXPECT_EQ(view.At(0, 0), kWhite) << "the key shows as the canvas";
      EXPECT_EQ(view.At(c.drawnWidth - 1, c.drawnHeight - 1), kBlue);
      // The neighbour exists only where the canvas is larger than the drawn part. In the first row
      // the width fills all 100 pixels, so just the strip below is checked.
      if (c.drawnWidth < c.expectedCanvasWidth) {
        EXPECT_EQ(view.At(c.drawnWidth, c.drawnHeight - 1), kWhite);
      }
      if (c.drawnHeight < c.expectedCanvasHeight) {
        EXPECT_EQ(view.At(c.drawnWidth - 1, c.drawnHeight), kWhite);
      }
    }
    DeleteObject(scaled);
    EXPECT_EQ(surface.GetImageWidth(), c.pictureWidth) << "the surface is unchanged";
  }
}

TEST_F(ImageEffects, ScaledCopyTooLargeToMakeIsNull) {
  Canvas screen(4, 4, kWhite);
  ImageSurface surface;
  Load(&surface, screen.dc, 200, 10, Solid(kBlue));
  // The width would be 200 * 2000000000 / 10 = 40000000000, which no int holds. In the next call
  // both sides fit an int, but the bitmap itself cannot be made.
  EXPECT_EQ(surface.CreateScaledBitmap(-1, 2000000000, -1, -1), nullptr) << "a derived width past 2^31";
  EXPECT_EQ(surface.CreateScaledBitmap(100000, 100000, -1, -1), nullptr);
  EXPECT_EQ(surface.GetImageWidth(), 200);
}

TEST_F(ImageEffects, CentreOnCanvas) {
  // The offset is half the spare room, rounded down: (100 - 30) / 2 = 35 and (80 - 21) / 2 = 29. A
  // side that is not centred starts at 0.
  struct Case {
    int canvasWidth, canvasHeight;
    BOOL centreX, centreY;
    BOOL expected;
    int x, y;
  } cases[] = {
      {100, 80, 1, 1, 1, 35, 29},
      {100, 80, 0, 1, 1, 0, 29},
      {100, 80, 1, 0, 1, 35, 0},
      {30, 21, 1, 1, 1, 0, 0},    // exactly the picture's size
      {29, 80, 1, 1, 0, 0, 0},    // narrower than the picture
      {100, 20, 1, 1, 0, 0, 0},   // lower than the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.canvasWidth << "x" << c.canvasHeight << " " << c.centreX << c.centreY);
    Canvas screen(120, 100, kGreen);
    ImageSurface surface;
    Load(&surface, screen.dc, 30, 21, [](int x, int y) {
      if (x == 0 && y == 0) return kRed;
      return x == 29 && y == 20 ? kBlack : kBlue;
    });
    // The margin is expected white although 0x123456 is passed. A canvas smaller than the picture
    // on either side returns 0 and leaves the surface at 30x21.
    EXPECT_EQ(surface.CentreOnCanvas(c.canvasWidth, c.canvasHeight, 0x123456, c.centreX, c.centreY), c.expected);
    const int width = c.expected ? c.canvasWidth : 30;
    const int height = c.expected ? c.canvasHeight : 21;
    EXPECT_EQ(surface.GetImageWidth(), width);
    EXPECT_EQ(surface.GetImageHeight(), height);
    const int x = c.expected ? c.x : 0;
    const int y = c.expected ? c.y : 0;
    surface.Draw(screen.dc, 0, 0, -1, -1);
    EXPECT_EQ(screen.At(x, y), kRed);
    EXPECT_EQ(screen.At(x + 29, y + 20), kBlack);
    // The corner is white only if the canvas reaches past the picture. At exactly 30x21, or after
    // a refusal, it is the picture's own black corner.
    EXPECT_EQ(screen.At(width - 1, height - 1), c.expected && (x + 29 < width - 1 || y + 20 < height - 1)
                                                    ? kWhite
                                                    : kBlack);
    EXPECT_EQ(screen.At(width, height - 1), kGreen);
    if (x > 0) {
      EXPECT_EQ(screen.At(x - 1, y), kWhite);
    }
    if (y > 0) {
      EXPECT_EQ(screen.At(x, y - 1), kWhite);
    }
    // The remembered source is untouched: loading it again keeps the canvas.
    EXPECT_EQ(surface.LoadFromFile(screen.dc, TEXT("\\Storage\\effect.bmp")), 1);
    EXPECT_EQ(surface.GetImageWidth(), width);
  }
}

}  // namespace
