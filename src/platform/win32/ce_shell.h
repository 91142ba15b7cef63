// CE shell and GDI calls that desktop Windows names differently or lacks.
#pragma once

// CE's BMP loader; on the desktop a LoadImage of the file as a DIB section.
extern "C" HBITMAP WINAPI SHLoadDIBitmap(LPCWSTR fileName);
// CE's colour-keyed blit; on the desktop TransparentBlt. hSource is a DC or a bitmap.
extern "C" BOOL WINAPI TransparentImage(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HANDLE hSource,
                                        int xSrc, int ySrc, int wSrc, int hSrc, COLORREF crTransparent);
#ifndef SHGetSpecialFolderPath
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW
#endif
