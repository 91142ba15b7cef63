// Draw at natural size and stretched, and every operation on a surface that holds no picture.
#include <gtest/gtest.h>

#include "image_test_support.h"

using namespace imgtest;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlack = RGB(0, 0, 0);

// Quadrants: red top-left, blue top-right, green bottom-left, black bottom-right.
COLORREF Quadrant(int x, int y) {
  if (y < 5) return x < 10 ? kRed : kBlue;
  return x < 10 ? kGreen : kBlack;
}

class ImageDraw : public ::testing::Test {
 protected:
  void SetUp() override { WriteDeviceFile(u"\\Storage\\quad.bmp", BmpFile(20, 10, Quadrant)); }
};

TEST_F(ImageDraw, NaturalSizeAndStretch) {
  Canvas canvas(80, 50, kWhite);
  ImageSurface surface;
  ASSERT_EQ(surface.LoadFromFile(canvas.dc, TEXT("\\Storage\\quad.bmp")), 1);

  EXPECT_EQ(surface.Draw(canvas.dc, 5, 3, -1, -1), 1);
  EXPECT_EQ(canvas.At(5, 3), kRed);
  EXPECT_EQ(canvas.At(24, 3), kBlue);
  EXPECT_EQ(canvas.At(5, 12), kGreen);
  EXPECT_EQ(canvas.At(24, 12), kBlack);
  EXPECT_EQ(canvas.At(25, 3), kWhite);
  EXPECT_EQ(canvas.At(5, 13), kWhite);
  EXPECT_EQ(canvas.At(4, 3), kWhite);

  canvas.Fill(0, 0, 80, 50, kWhite);
  EXPECT_EQ(surface.Draw(canvas.dc, 10, 6, 40, 20), 1);
  EXPECT_EQ(canvas.At(10, 6), kRed);
  EXPECT_EQ(canvas.At(29, 15), kRed) << "the red quadrant doubled";
  EXPECT_EQ(canvas.At(49, 25), kBlack);
  EXPECT_EQ(canvas.At(50, 25), kWhite);
  EXPECT_EQ(canvas.At(49, 26), kWhite);
}

TEST_F(ImageDraw, OneMinusOneGoesToStretchBltAsItIs) {
  Canvas canvas(80, 50, kWhite);
  ImageSurface surface;
  ASSERT_EQ(surface.LoadFromFile(canvas.dc, TEXT("\\Storage\\quad.bmp")), 1);
  EXPECT_EQ(surface.Draw(canvas.dc, 30, 6, -1, 20), 1);
  // Not the picture's own width: nothing lands right of x as a natural-width draw would put it.
  for (int x = 30; x < 80; ++x)
    for (int y = 0; y < 50; ++y) ASSERT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
}

TEST_F(ImageDraw, EmptySurfaceDrawsNothingAndSaysSo) {
  Canvas canvas(40, 40, kWhite);
  ImageSurface surface;
  EXPECT_EQ(surface.GetPixelAt(0, 0), 0u);
  EXPECT_EQ(surface.Draw(canvas.dc, 0, 0, -1, -1), 0);
  EXPECT_EQ(surface.Draw(canvas.dc, 0, 0, 10, 10), 0);
  EXPECT_EQ(surface.DrawTransparent(canvas.dc, 0, 0, -1, -1, 0xC0C0C0), 0);
  EXPECT_EQ(surface.DrawBlended(canvas.dc, 0, 0, 50, 10, 10, 0xC0C0C0), 0);
  EXPECT_EQ(surface.CreateScaledBitmap(10, 10, -1, -1), nullptr);
  EXPECT_EQ(surface.CentreOnCanvas(40, 40, 0, 1, 1), 0);
  // The same once a load has made the DC and placeholder but found no picture.
  EXPECT_EQ(surface.LoadFromFile(canvas.dc, TEXT("\\Storage\\missing.bmp")), 0);
  EXPECT_EQ(surface.Draw(canvas.dc, 0, 0, -1, -1), 0);
  EXPECT_EQ(surface.DrawBlended(canvas.dc, 0, 0, 50, 10, 10, 0xC0C0C0), 0);
  EXPECT_EQ(surface.CreateScaledBitmap(10, 10, -1, -1), nullptr);
  EXPECT_EQ(surface.CentreOnCanvas(40, 40, 0, 1, 1), 0);
  EXPECT_EQ(surface.GetImageWidth(), 0);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
}

}  // namespace
