// CE's image decompression entry (IMGDECMP.DLL, ordinal 1) and its request record; on the
// desktop the decoding is done with the platform's imaging library.
#pragma once

struct IImageRender;

typedef DWORD(CALLBACK* DecompressReadFn)(LPSTR szBuffer, DWORD dwBufferMax, LPARAM lParam);
typedef void(CALLBACK* DecompressProgressFn)(IImageRender* pRender, BOOL bComplete, LPARAM lParam);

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
static_assert(sizeof(DecompressRequest) == 60, "the request record is 60 bytes on 32-bit Windows");

extern "C" HRESULT WINAPI DecompressImageIndirect(DecompressRequest* pRequest);
