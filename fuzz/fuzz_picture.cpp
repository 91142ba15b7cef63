// Picture bytes from outside: through the image decompression entry, read in pieces as the
// plug-in's loader reads a file, and as a BMP file on the device loaded by SHLoadDIBitmap.
// Each picture is drawn as the plug-in draws it, then freed; a GDI object left alive aborts the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_control.h"
#include "platform.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

DWORD CALLBACK ReadChunk(LPSTR destination, DWORD wanted, LPARAM user) {
  Source* source = reinterpret_cast<Source*>(user);
  size_t n = std::min<size_t>(wanted, source->size - source->offset);
  if (n) memcpy(destination, source->data + source->offset, n);
  source->offset += n;
  return static_cast<DWORD>(n);
}

void CheckBitmap(HBITMAP bitmap, int depth) {
  BITMAP info = {};
  if (GetObjectW(bitmap, sizeof(info), &info) != sizeof(info) || info.bmWidth <= 0 || info.bmHeight <= 0 ||
      info.bmBitsPixel != depth) {
    fprintf(stderr, "bitmap %ld x %ld at %d bits, %d asked\n", long(info.bmWidth), long(info.bmHeight),
            int(info.bmBitsPixel), depth);
    abort();
  }
}

// Drawn as the plug-in draws its pictures: plain, keyed on its transparent colour and scaled.
void Draw(HDC screen, HBITMAP bitmap) {
  BITMAP info = {};
  GetObjectW(bitmap, sizeof(info), &info);
  HDC memory = CreateCompatibleDC(screen);
  if (!memory) abort();
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (!old) {
    fprintf(stderr, "a decoded bitmap cannot be selected into a memory DC\n");
    abort();
  }
  BitBlt(screen, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  TransparentImage(screen, 0, 0, info.bmWidth, info.bmHeight / 2, memory, 0, info.bmHeight / 2, info.bmWidth,
                   info.bmHeight / 2, 0xFF00FF);
  StretchBlt(screen, 0, 0, 40, 20, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void Decompress(HDC screen, const uint8_t* data, size_t size) {
  // The depth follows the input, so each depth's conversion is reached without extra bytes.
  static const int kDepths[] = {16, 24, 32};
  BYTE work[1024];
  Source source = {data, size, 0};
  HBITMAP decoded = nullptr;
  DecompressRequest request = {};
  request.dwSize = sizeof(request);
  request.pbBuffer = work;
  request.dwBufferMax = sizeof(work);
  request.phBM = &decoded;
  request.iBitDepth = kDepths[size % 3];
  request.lParam = reinterpret_cast<LPARAM>(&source);
  request.hdc = screen;
  request.iScale = 100;
  request.iMaxWidth = 10000;
  request.iMaxHeight = 10000;
  request.pfnGetData = ReadChunk;
  request.crTransparentOverride = 0xFFFFFFFF;
  HRESULT hr = DecompressImageIndirect(&request);
  if (SUCCEEDED(hr) != (decoded != nullptr)) {
    fprintf(stderr, "DecompressImageIndirect answered 0x%08lx with bitmap %p\n", (unsigned long)hr, (void*)decoded);
    abort();
  }
  if (decoded) {
    CheckBitmap(decoded, request.iBitDepth);
    Draw(screen, decoded);
    DeleteObject(decoded);
  }
}

void LoadBmpFile(HDC screen, const std::string& hostPath, const uint8_t* data, size_t size) {
  FILE* f = fopen(hostPath.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  HBITMAP bitmap = SHLoadDIBitmap(TEXT("\\fuzz.bmp"));
  if (bitmap) {
    // Of the file's own depth, which a file that parsed states at byte 28.
    CheckBitmap(bitmap, data[28] | data[29] << 8);
    Draw(screen, bitmap);
    DeleteObject(bitmap);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The device's own temporary root: ./dev fuzz points TMPDIR into memory where it can.
  static const std::string bmpPath = simdev::HostPath(u"\\fuzz.bmp");
  static HDC screen = simdev::CreateScreenDC(176, 220);
  static const simdev::GdiCounts before = simdev::LiveGdiObjects();

  Decompress(screen, data, size);
  LoadBmpFile(screen, bmpPath, data, size);

  simdev::GdiCounts after = simdev::LiveGdiObjects();
  if (!(after == before)) {
    fprintf(stderr, "GDI objects left alive: dcs %d->%d bitmaps %d->%d fonts %d->%d brushes %d->%d\n", before.dcs,
            after.dcs, before.bitmaps, after.bitmaps, before.fonts, after.fonts, before.brushes, after.brushes);
    abort();
  }
  return 0;
}
