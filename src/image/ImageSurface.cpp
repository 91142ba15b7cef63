// ImageSurface: construction, release, the shared decode step and the plain draws.
#include "image/ImageSurface.h"

ImageSurface::ImageSurface() : m_imagePath(TEXT("")) {}

ImageSurface::~ImageSurface() {
  // The DC goes first so that neither the picture nor the placeholder is still selected.
  if (m_surfaceDC != nullptr) DeleteDC(m_surfaceDC);
  if (m_surfaceBitmap != nullptr) DeleteObject(m_surfaceBitmap);
  if (m_placeholder != nullptr) DeleteObject(m_placeholder);
}

BOOL ImageSurface::IsLoaded() const { return m_surfaceBitmap != nullptr ? 1 : 0; }

void ImageSurface::PrepareSurfaceDC(HDC hdc) {
  if (m_surfaceDC != nullptr) return;
  m_surfaceDC = CreateCompatibleDC(hdc);
  if (m_surfaceDC == nullptr) return;
  m_placeholder = CreateCompatibleBitmap(hdc, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES));
  if (m_placeholder != nullptr) SelectObject(m_surfaceDC, m_placeholder);
}

BOOL ImageSurface::TakeOver(HBITMAP decoded) {
  // A decoder that failed leaves the handle null: the previous picture stays.
  if (decoded == nullptr || m_surfaceDC == nullptr) {
    if (decoded != nullptr) DeleteObject(decoded);
    return 0;
  }
  HGDIOBJ displaced = SelectObject(m_surfaceDC, decoded);
  if (displaced == nullptr) {
    DeleteObject(decoded);
    return 0;
  }
  // The displaced bitmap is the placeholder at the first load, the previous picture later;
  // anything else is the DC's own stock bitmap, left when no placeholder could be made.
  if (displaced == m_placeholder) {
    m_placeholder = nullptr;
    DeleteObject(displaced);
  } else if (displaced == m_surfaceBitmap) {
    DeleteObject(displaced);
  }
  m_surfaceBitmap = decoded;
  BITMAP info = {};
  GetObjectW(m_surfaceBitmap, sizeof(info), &info);
  m_imageWidth = info.bmWidth;
  m_imageHeight = info.bmHeight;
  return 1;
}

COLORREF ImageSurface::GetPixelAt(int x, int y) const {
  if (m_surfaceDC == nullptr) return 0;
  return GetPixel(m_surfaceDC, x, y);
}

BOOL ImageSurface::Draw(HDC hdc, int x, int y, int width, int height) {
  if (m_surfaceBitmap == nullptr) return 0;
  BITMAP info = {};
  GetObjectW(m_surfaceBitmap, sizeof(info), &info);
  if (width == -1 && height == -1) {
    BitBlt(hdc, x, y, info.bmWidth, info.bmHeight, m_surfaceDC, 0, 0, SRCCOPY);
  } else {
    // Only the pair (-1, -1) means natural size; a single -1 reaches StretchBlt as it is.
    StretchBlt(hdc, x, y, width, height, m_surfaceDC, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  }
  return 1;
}
