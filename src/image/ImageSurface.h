// One picture kept as an off-screen bitmap selected into a memory DC of its own, decoded by the
// platform's image decompression entry from a file or a module resource.
#pragma once

#include "platform.h"
#include "string/CVOString.h"

// The cursor through which a module resource is fed to the decoder; lives on the stack of one load.
struct ResourceReader {
  DWORD m_readPos;
  DWORD m_dataSize;
  const BYTE* m_data;
  HGLOBAL m_dataHandle;
  HRSRC m_resInfo;
};

// The decoder's callbacks. The user parameter is the open file handle for ReadFileChunk and the
// address of a ResourceReader for ReadResourceChunk.
DWORD CALLBACK ReadFileChunk(LPSTR destination, DWORD wanted, LPARAM user);
DWORD CALLBACK ReadResourceChunk(LPSTR destination, DWORD wanted, LPARAM user);
void CALLBACK OnDecodeProgress(IImageRender* render, BOOL complete, LPARAM user);

class ImageSurface {
 public:
  ImageSurface();
  virtual ~ImageSurface();
  ImageSurface(const ImageSurface&) = delete;
  ImageSurface& operator=(const ImageSurface&) = delete;

  BOOL LoadFromFile(HDC hdc, LPCWSTR path);
  BOOL LoadFromResource(HDC hdc, LPCWSTR name, LPCWSTR type, HMODULE module);
  BOOL IsLoaded() const;
  BOOL Draw(HDC hdc, int x, int y, int width, int height);
  LONG GetImageWidth() const { return m_imageWidth; }
  LONG GetImageHeight() const { return m_imageHeight; }
  COLORREF GetPixelAt(int x, int y) const;

  // Effects.
  BOOL DrawTransparent(HDC hdc, int x, int y, int width, int height, COLORREF key);
  BOOL DrawBlended(HDC hdc, int x, int y, int opacityPercent, int width, int height, COLORREF key);
  HBITMAP CreateScaledBitmap(int width, int height, int canvasWidth, int canvasHeight);
  BOOL CentreOnCanvas(int canvasWidth, int canvasHeight, COLORREF colour, BOOL centreX, BOOL centreY);

 private:
  void PrepareSurfaceDC(HDC hdc);
  BOOL TakeOver(HBITMAP decoded);

  CVOString m_imagePath;
  HMODULE m_resModule = nullptr;
  LPCWSTR m_resName = nullptr;
  LONG m_imageHeight = 0;
  LONG m_imageWidth = 0;
  HDC m_surfaceDC = nullptr;
  HBITMAP m_surfaceBitmap = nullptr;
  // Remembered so it is deleted once a picture displaces it, or with the surface.
  HBITMAP m_placeholder = nullptr;
};
