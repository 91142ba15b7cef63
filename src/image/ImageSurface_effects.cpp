// ImageSurface effects: colour-keyed draw, blended draw, scaled copy and centring on a canvas.
#include "image/ImageSurface.h"

namespace {

// In DrawTransparent this stands for the picture's top-left pixel, in DrawBlended for no key.
const COLORREF kKeyDefault = 0xC0C0C0;

// D x (100 - p) / 100 + I x p / 100 with the device's 32-bit wrapping products, each quotient
// truncated toward zero on its own. Unsigned products keep the wrap free of undefined behaviour.
BYTE MixByte(BYTE destination, BYTE picture, int percent) {
  LONG keep = (LONG)((DWORD)destination * (100u - (DWORD)percent));
  LONG take = (LONG)((DWORD)picture * (DWORD)percent);
  return (BYTE)((DWORD)(keep / 100) + (DWORD)(take / 100));
}

// Single precision throughout, each step rounded to float as the device's arithmetic does it.
int DerivedSide(LONG ownNumerator, LONG ownDenominator, int given) {
  volatile float ratio = (float)ownNumerator / (float)ownDenominator;
  volatile float product = ratio * (float)given;
  // A side beyond the int range (or no number at all) cannot become a bitmap: keep the
  // conversion defined and let the bitmap's creation refuse it.
  if (!(product < 2147483648.0f)) return 0x7FFFFFFF;
  if (!(product > -2147483648.0f)) return -0x7FFFFFFF - 1;
  return (int)product;
}

}  // namespace

BOOL ImageSurface::DrawTransparent(HDC hdc, int x, int y, int width, int height, COLORREF key) {
  if (m_surfaceBitmap == nullptr) return 0;
  if (width == -1) width = GetImageWidth();
  if (height == -1) height = GetImageHeight();
  if (key == kKeyDefault) key = GetPixelAt(0, 0);
  return TransparentImage(hdc, x, y, width, height, m_surfaceDC, 0, 0, m_imageWidth, m_imageHeight, key);
}

BOOL ImageSurface::DrawBlended(HDC hdc, int x, int y, int opacityPercent, int width, int height, COLORREF key) {
  if (m_surfaceBitmap == nullptr) return 0;
  HDC destinationDC = CreateCompatibleDC(hdc);
  HDC pictureDC = CreateCompatibleDC(hdc);
  if (width == -1) width = m_imageWidth;
  if (height == -1) height = m_imageHeight;

  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: rows stored bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;

  void* destinationBits = nullptr;
  void* pictureBits = nullptr;
  HBITMAP destinationDib = nullptr;
  HBITMAP pictureDib = nullptr;
  if (destinationDC != nullptr && pictureDC != nullptr)
    destinationDib = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &destinationBits, nullptr, 0);
  if (destinationDib != nullptr) {
    HGDIOBJ previous = SelectObject(destinationDC, destinationDib);
    BitBlt(destinationDC, 0, 0, width, height, hdc, x, y, SRCCOPY);
    SelectObject(destinationDC, previous);
    pictureDib = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &pictureBits, nullptr, 0);
  }
  if (pictureDib == nullptr) {
    if (destinationDib != nullptr) DeleteObject(destinationDib);
    if (pictureDC != nullptr) DeleteDC(pictureDC);
    if (destinationDC != nullptr) DeleteDC(destinationDC);
    return 0;
  }

  HGDIOBJ previous = SelectObject(pictureDC, pictureDib);
  if (key == kKeyDefault) {
    StretchBlt(pictureDC, 0, 0, width, height, m_surfaceDC, 0, 0, m_imageWidth, m_imageHeight, SRCCOPY);
  } else {
    // Where the picture has the key colour, the picture layer keeps the destination.
    BitBlt(pictureDC, 0, 0, width, height, hdc, x, y, SRCCOPY);
    TransparentImage(pictureDC, 0, 0, width, height, m_surfaceDC, 0, 0, m_imageWidth, m_imageHeight, key);
  }
  SelectObject(pictureDC, previous);

  BITMAP destinationInfo = {};
  BITMAP pictureInfo = {};
  GetObjectW(destinationDib, sizeof(destinationInfo), &destinationInfo);
  GetObjectW(pictureDib, sizeof(pictureInfo), &pictureInfo);
  BYTE* d = (BYTE*)destinationInfo.bmBits;
  const BYTE* s = (const BYTE*)pictureInfo.bmBits;
  if (height > 0 && width > 0 && d != nullptr && s != nullptr) {
    const size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    for (int row = 0; row < height; ++row) {
      BYTE* dRow = d + stride * (size_t)row;
      const BYTE* sRow = s + stride * (size_t)row;
      for (size_t i = 0; i < (size_t)width * 3; ++i) dRow[i] = MixByte(dRow[i], sRow[i], opacityPercent);
    }
  }

  previous = SelectObject(destinationDC, destinationDib);
  BitBlt(hdc, x, y, width, height, destinationDC, 0, 0, SRCCOPY);
  SelectObject(destinationDC, previous);

  DeleteObject(pictureDib);
  DeleteObject(destinationDib);
  DeleteDC(pictureDC);
  DeleteDC(destinationDC);
  return 1;
}

HBITMAP ImageSurface::CreateScaledBitmap(int width, int height, int canvasWidth, int canvasHeight) {
  if (m_surfaceBitmap == nullptr) return nullptr;
  BITMAP info = {};
  GetObjectW(m_surfaceBitmap, sizeof(info), &info);
  const LONG ownWidth = info.bmWidth;
  const LONG ownHeight = info.bmHeight;
  HDC canvasDC = CreateCompatibleDC(m_surfaceDC);
  if (canvasDC == nullptr) return nullptr;

  if (width == -1 && height == -1) {
    width = ownWidth;
    height = ownHeight;
  } else if (width == -1) {
    width = DerivedSide(ownWidth, ownHeight, height);
  } else if (height == -1) {
    height = DerivedSide(ownHeight, ownWidth, width);
  }
  if (canvasWidth == -1 || canvasHeight == -1) {
    canvasWidth = height > width ? height : width;
    canvasHeight = canvasWidth;
  }

  HBITMAP canvas = CreateCompatibleBitmap(m_surfaceDC, canvasWidth, canvasHeight);
  if (canvas != nullptr) {
    HGDIOBJ previous = SelectObject(canvasDC, canvas);
    RECT area = {0, 0, canvasWidth, canvasHeight};
    FillRect(canvasDC, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
    // The picture's own top-left colour is left out, so it shows as the canvas's white.
    DrawTransparent(canvasDC, 0, 0, width, height, GetPixelAt(0, 0));
    SelectObject(canvasDC, previous);
  }
  DeleteDC(canvasDC);
  return canvas;
}

// The canvas is white whatever colour is passed.
BOOL ImageSurface::CentreOnCanvas(int canvasWidth, int canvasHeight, COLORREF, BOOL centreX, BOOL centreY) {
  if (m_surfaceBitmap == nullptr) return 0;
  if (canvasWidth < m_imageWidth || canvasHeight < m_imageHeight) return 0;
  const int x = centreX ? (canvasWidth - m_imageWidth) / 2 : 0;
  const int y = centreY ? (canvasHeight - m_imageHeight) / 2 : 0;

  HDC canvasDC = CreateCompatibleDC(m_surfaceDC);
  HBITMAP canvas = CreateCompatibleBitmap(m_surfaceDC, canvasWidth, canvasHeight);
  BOOL copied = 0;
  if (canvasDC != nullptr && canvas != nullptr) {
    SelectObject(canvasDC, canvas);
    RECT area = {0, 0, canvasWidth, canvasHeight};
    FillRect(canvasDC, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
    copied = BitBlt(canvasDC, x, y, m_imageWidth, m_imageHeight, m_surfaceDC, 0, 0, SRCCOPY);
  }
  if (!copied) {
    if (canvasDC != nullptr) DeleteDC(canvasDC);
    if (canvas != nullptr) DeleteObject(canvas);
    return 0;
  }
  DeleteDC(m_surfaceDC);
  DeleteObject(m_surfaceBitmap);
  m_surfaceDC = canvasDC;
  m_surfaceBitmap = canvas;
  m_imageWidth = canvasWidth;
  m_imageHeight = canvasHeight;
  return 1;
}
