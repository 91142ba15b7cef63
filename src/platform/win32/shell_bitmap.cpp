// SHLoadDIBitmap on the desktop: the BMP file as a DIB section of its own depth, or null.
#include "platform.h"

extern "C" HBITMAP WINAPI SHLoadDIBitmap(LPCWSTR fileName) {
  if (fileName == nullptr) return nullptr;
  return (HBITMAP)LoadImageW(nullptr, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}
