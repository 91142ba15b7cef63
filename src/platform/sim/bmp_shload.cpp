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
  std::vector<uint8_t> data;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long size = ok ? ftell(f) : -1;
  if (size > 0 && static_cast<unsigned long>(size) <= kMaxBmpFileBytes && fseek(f, 0, SEEK_SET) == 0) {
    data.resize(static_cast<size_t>(size));
    ok = fread(data.data(), 1, data.size(), f) == data.size();
  } else {
    ok = false;
  }
  fclose(f);
  BmpLayout layout;
  if (!ok || CheckBmp(data.data(), static_cast<DWORD>(data.size()), &layout) != nullptr) return nullptr;
  return DibSectionFromBmp(data.data(), layout);
}
