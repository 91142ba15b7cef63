// SHLoadDIBitmap: a BMP file on the device into a DIB section of the file's own depth.
#include <cstdio>

#include "device_control.h"
#include "gdi_internal.h"

extern "C" CESIM_API HBITMAP SHLoadDIBitmap(LPCWSTR szFileName) {
  if (!szFileName) return nullptr;
  std::string host = simdev::HostPath(std::u16string(szFileName));
  if (host.empty()) return nullptr;
  FILE* f = fopen(host.c_str(), "rb");
  if (!f) return nullptr;
  // Larger than any BMP the size limits let through.
  const long kMaxFile = long(gdi::kMaxPictureSide) * gdi::kMaxPictureSide * 4 + 4096;
  std::vector<uint8_t> data;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long size = ok ? ftell(f) : -1;
  if (size > 0 && size <= kMaxFile && fseek(f, 0, SEEK_SET) == 0) {
    data.resize(static_cast<size_t>(size));
    ok = fread(data.data(), 1, data.size(), f) == data.size();
  } else {
    ok = false;
  }
  fclose(f);
  bmp::Parsed parsed;
  if (!ok || !bmp::Parse(data.data(), data.size(), &parsed, nullptr)) return nullptr;
  return bmp::ToDibSection(parsed);
}
