// The request record of CE's image decompression entry (IMGDECMP.DLL, ordinal 1), shared by every
// platform build: fifteen 32-bit fields, 60 bytes on the devices.
#pragma once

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
