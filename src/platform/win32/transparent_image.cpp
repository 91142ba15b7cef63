// TransparentImage on the desktop: msimg32's TransparentBlt, with CE's acceptance of a bitmap
// in place of the source DC.
#include "platform.h"

extern "C" BOOL WINAPI TransparentImage(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HANDLE hSource,
                                        int xSrc, int ySrc, int wSrc, int hSrc, COLORREF crTransparent) {
  if (hdcDest == nullptr || hSource == nullptr) return FALSE;
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
  // CE draws nothing and succeeds; TransparentBlt would fail on an empty rectangle.
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;

  const DWORD kind = GetObjectType((HGDIOBJ)hSource);
  if (kind == OBJ_DC || kind == OBJ_MEMDC) {
    return TransparentBlt(hdcDest, xDest, yDest, wDest, hDest, (HDC)hSource, xSrc, ySrc, wSrc, hSrc, crTransparent);
  }
  if (kind != OBJ_BITMAP) return FALSE;

  HDC sourceDC = CreateCompatibleDC(hdcDest);
  if (sourceDC == nullptr) return FALSE;
  // Fails when the bitmap is selected into another DC, as a second selection must.
  HGDIOBJ displaced = SelectObject(sourceDC, (HGDIOBJ)hSource);
  BOOL drawn = FALSE;
  if (displaced != nullptr && displaced != HGDI_ERROR) {
    drawn = TransparentBlt(hdcDest, xDest, yDest, wDest, hDest, sourceDC, xSrc, ySrc, wSrc, hSrc, crTransparent);
    SelectObject(sourceDC, displaced);
  }
  DeleteDC(sourceDC);
  return drawn;
}
