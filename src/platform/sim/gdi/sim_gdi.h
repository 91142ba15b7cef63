// GDI: device contexts, bitmaps, fonts and the raster calls the plug-in makes.
#pragma once

#include "../sim_types.h"

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *LPBITMAP;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;

#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Raster operations and text options.
#define SRCCOPY 0x00CC0020UL
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFF

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

extern "C" CESIM_API HDC CreateCompatibleDC(HDC hdc);
extern "C" CESIM_API BOOL DeleteDC(HDC hdc);
extern "C" CESIM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
extern "C" CESIM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                              HANDLE hSection, DWORD offset);
extern "C" CESIM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                          const void* lpBits);
extern "C" CESIM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
extern "C" CESIM_API BOOL DeleteObject(HGDIOBJ ho);
extern "C" CESIM_API HGDIOBJ GetStockObject(int i);
extern "C" CESIM_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
extern "C" CESIM_API DWORD GetObjectType(HGDIOBJ h);
extern "C" CESIM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
extern "C" CESIM_API int GetDeviceCaps(HDC hdc, int index);
extern "C" CESIM_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
extern "C" CESIM_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                                     int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
// CE's colour-keyed blit: hSource is a DC or a bitmap; the key is compared in the source's format.
extern "C" CESIM_API BOOL TransparentImage(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HANDLE hSource,
                                           int xSrc, int ySrc, int wSrc, int hSrc, COLORREF crTransparent);
extern "C" CESIM_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
extern "C" CESIM_API HBRUSH CreateSolidBrush(COLORREF color);
extern "C" CESIM_API COLORREF GetPixel(HDC hdc, int x, int y);
extern "C" CESIM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
extern "C" CESIM_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
extern "C" CESIM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                      UINT c, const INT* lpDx);
extern "C" CESIM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
extern "C" CESIM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
extern "C" CESIM_API COLORREF GetTextColor(HDC hdc);
extern "C" CESIM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
extern "C" CESIM_API COLORREF GetBkColor(HDC hdc);
extern "C" CESIM_API int SetBkMode(HDC hdc, int mode);
extern "C" CESIM_API int GetBkMode(HDC hdc);

// The shell's BMP loader: a DIB section holding the file's picture, or null.
extern "C" CESIM_API HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);
