// SHLoadDIBitmap on the desktop: the BMP file checked by the device's own rules and copied into a
// DIB section of its own depth, or null. LoadImage is not used: it takes forms the device refuses
// and reads past the end of a truncated file.
#include "platform.h"

#include "bmp_file.h"

extern "C" HBITMAP WINAPI SHLoadDIBitmap(LPCWSTR fileName) {
  if (fileName == nullptr) return nullptr;
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  BYTE* data = nullptr;
  DWORD read = 0;
  if (size != INVALID_FILE_SIZE && high == 0 && size != 0 && size <= kMaxBmpFileBytes) {
    data = (BYTE*)HeapAlloc(GetProcessHeap(), 0, size);
    if (data != nullptr && (!ReadFile(file, data, size, &read, nullptr) || read != size)) read = 0;
  }
  CloseHandle(file);
  HBITMAP bitmap = nullptr;
  BmpLayout layout;
  if (data != nullptr && read == size && CheckBmp(data, size, &layout) == nullptr)
    bitmap = DibSectionFromBmp(data, layout);
  if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
  return bitmap;
}
