// The image decompression library's entry (IMGDECMP.DLL, ordinal 1) and its request record.
#pragma once

#include "sim_gdi.h"

struct IImageRender;

// Fills szBuffer with up to dwBufferMax bytes of the picture; answers the bytes delivered, 0 at the end.
typedef DWORD(CALLBACK* DecompressReadFn)(LPSTR szBuffer, DWORD dwBufferMax, LPARAM lParam);
typedef void(CALLBACK* DecompressProgressFn)(IImageRender* pRender, BOOL bComplete, LPARAM lParam);

// Fifteen fields, 60 bytes on the device's 32-bit layout.
typedef struct tagDecompressRequest {
  DWORD dwSize;
  LPBYTE pbBuffer;
  DWORD dwBufferMax;
  DWORD dwBufferCurrent;
  HBITMAP* phBM;
  IImageRender** ppImageRender;
  int iBitDepth;
  LPARAM lParam;
  HDC hdc;
  int iScale;
  int iMaxWidth;
  int iMaxHeight;
  DecompressReadFn pfnGetData;
  DecompressProgressFn pfnImageProgress;
  COLORREF crTransparentOverride;
} DecompressRequest;

// Decodes BMP, PNG, JPEG or GIF (first frame) read only through pfnGetData into a bitmap compatible
// with hdc at iBitDepth, within the maxima; stores it through phBM (null on failure).
extern "C" CESIM_API HRESULT DecompressImageIndirect(DecompressRequest* pRequest);
