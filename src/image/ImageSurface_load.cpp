// ImageSurface loading: a picture file or a module resource, fed to the decompression entry.
#include "image/ImageSurface.h"

namespace {

const DWORD kWorkBufferSize = 1024;
const int kDecodeScale = 100;
const int kMaxDecodeWidth = 10000;
const int kMaxDecodeHeight = 10000;
const COLORREF kNoTransparentOverride = 0xFFFFFFFF;

// The decoder is handed a local handle, never the address of m_surfaceBitmap: a failed decode
// that stores null there would otherwise lose the picture the surface still holds.
void FillRequest(DecompressRequest* request, BYTE* workBuffer, HBITMAP* decoded, HDC callerDC, LPARAM user,
                 HDC surfaceDC, DecompressReadFn reader) {
  request->dwSize = sizeof(DecompressRequest);
  request->pbBuffer = workBuffer;
  request->dwBufferMax = kWorkBufferSize;
  request->dwBufferCurrent = 0;
  request->phBM = decoded;
  request->ppImageRender = nullptr;
  request->iBitDepth = GetDeviceCaps(callerDC, BITSPIXEL);
  request->lParam = user;
  request->hdc = surfaceDC;
  request->iScale = kDecodeScale;
  request->iMaxWidth = kMaxDecodeWidth;
  request->iMaxHeight = kMaxDecodeHeight;
  request->pfnGetData = reader;
  request->pfnImageProgress = OnDecodeProgress;
  request->crTransparentOverride = kNoTransparentOverride;
}

}  // namespace

DWORD CALLBACK ReadFileChunk(LPSTR destination, DWORD wanted, LPARAM user) {
  HANDLE file = (HANDLE)user;
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  ReadFile(file, destination, wanted, &got, nullptr);
  return got;
}

DWORD CALLBACK ReadResourceChunk(LPSTR destination, DWORD wanted, LPARAM user) {
  ResourceReader* reader = (ResourceReader*)user;
  if (reader == nullptr || reader->m_data == nullptr || reader->m_readPos >= reader->m_dataSize) return 0;
  DWORD left = reader->m_dataSize - reader->m_readPos;
  // Compared against what is left rather than as m_readPos + wanted, which wraps for huge requests.
  DWORD n = wanted > left ? left : wanted;
  memmove(destination, reader->m_data + reader->m_readPos, n);
  reader->m_readPos += n;
  return n;
}

void CALLBACK OnDecodeProgress(IImageRender*, BOOL, LPARAM) {}

BOOL ImageSurface::LoadFromFile(HDC hdc, LPCWSTR path) {
  if (path == nullptr) return 0;
  if (m_surfaceBitmap != nullptr && m_imagePath.GetLength() != 0 && m_imagePath.EqualsNoCase(path)) return 1;
  PrepareSurfaceDC(hdc);
  BYTE workBuffer[kWorkBufferSize];
  memset(workBuffer, 0, sizeof(workBuffer));
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  HBITMAP decoded = nullptr;
  DecompressRequest request;
  FillRequest(&request, workBuffer, &decoded, hdc, (LPARAM)file, m_surfaceDC, ReadFileChunk);
  DecompressImageIndirect(&request);
  CloseHandle(file);
  if (!TakeOver(decoded)) return 0;
  m_imagePath.Assign(path);
  m_resName = nullptr;
  m_resModule = nullptr;
  return 1;
}

BOOL ImageSurface::LoadFromResource(HDC hdc, LPCWSTR name, LPCWSTR type, HMODULE module) {
  // Compared as values: the same pointer or the same integer identifier, not the same text.
  if (m_surfaceBitmap != nullptr && m_resModule == module && m_resName == name) return 1;
  PrepareSurfaceDC(hdc);
  BYTE workBuffer[kWorkBufferSize];
  memset(workBuffer, 0, sizeof(workBuffer));
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  ResourceReader reader;
  reader.m_dataSize = 0;
  reader.m_dataHandle = nullptr;
  reader.m_data = nullptr;
  reader.m_resInfo = FindResourceW(module, name, type);
  if (reader.m_resInfo != nullptr) {
    reader.m_dataSize = SizeofResource(module, reader.m_resInfo);
    reader.m_dataHandle = LoadResource(module, reader.m_resInfo);
    // As on CE, the handle LoadResource gives is the address of the data.
    reader.m_data = (const BYTE*)reader.m_dataHandle;
  }
  if (reader.m_data == nullptr) return 0;
  reader.m_readPos = 0;
  HBITMAP decoded = nullptr;
  DecompressRequest request;
  FillRequest(&request, workBuffer, &decoded, hdc, (LPARAM)&reader, m_surfaceDC, ReadResourceChunk);
  DecompressImageIndirect(&request);
  if (!TakeOver(decoded)) return 0;
  m_imagePath.Assign(TEXT(""));
  m_resModule = module;
  m_resName = name;
  return 1;
}
