// DecompressImageIndirect on the desktop: the bytes come only through the request's callback. A
// BMP goes through the device's own checks and forms; the Windows Imaging Component decodes PNG,
// JPEG and GIF with their alpha, which is blended over white by the decoder's one rule, a GIF's
// first frame on its logical screen as the device shows it. The picture then goes into a DIB
// section of the asked depth.
#include "platform.h"

#include <wincodec.h>

#include "alpha_over_white.h"
#include "bmp_file.h"
#include "declared_size.h"

namespace {

// A stream that never ends is cut here.
constexpr DWORD kMaxStreamBytes = DWORD(64) << 20;

template <class T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p != nullptr) p->Release();
  }
};

// Copies the picture into a memory stream, one work-buffer chunk at a time.
bool ReadAll(DecompressRequest* r, IStream** out) {
  BYTE own[4096];
  const bool useRequestBuffer = r->pbBuffer != nullptr && r->dwBufferMax != 0;
  BYTE* buffer = useRequestBuffer ? r->pbBuffer : own;
  const DWORD capacity = useRequestBuffer ? r->dwBufferMax : DWORD(sizeof(own));
  ComRef<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p))) return false;
  DWORD total = 0;
  ULARGE_INTEGER reserved;
  reserved.QuadPart = 0;
  for (;;) {
    DWORD n = r->pfnGetData((LPSTR)buffer, capacity, r->lParam);
    if (n == 0) break;
    if (n > capacity) n = capacity;  // a callback claiming more than the buffer holds is not believed
    r->dwBufferCurrent = n;
    if (n > kMaxStreamBytes - total) return false;
    // The memory grows by doubling: a stream that grows by each write copies itself each time.
    if (total + n > reserved.QuadPart) {
      reserved.QuadPart = reserved.QuadPart * 2 > total + n ? reserved.QuadPart * 2 : total + n;
      if (FAILED(stream.p->SetSize(reserved))) return false;
    }
    total += n;
    ULONG written = 0;
    if (FAILED(stream.p->Write(buffer, n, &written)) || written != n) return false;
  }
  LARGE_INTEGER start;
  start.QuadPart = 0;
  ULARGE_INTEGER used;
  used.QuadPart = total;
  if (total == 0 || FAILED(stream.p->SetSize(used)) || FAILED(stream.p->Seek(start, STREAM_SEEK_SET, nullptr)))
    return false;
  *out = stream.p;
  stream.p = nullptr;
  return true;
}

int OutputDepth(const DecompressRequest* r) {
  if (r->iBitDepth == 16 || r->iBitDepth == 24 || r->iBitDepth == 32) return r->iBitDepth;
  const int dcDepth = r->hdc != nullptr ? GetDeviceCaps(r->hdc, BITSPIXEL) : 0;
  if (dcDepth == 16 || dcDepth == 24 || dcDepth == 32) return dcDepth;
  return 32;
}

// The BMP reader is ours, so WIC is asked only for the other three.
bool IsDeviceFormat(const GUID& container) {
  return IsEqualGUID(container, GUID_ContainerFormatPng) || IsEqualGUID(container, GUID_ContainerFormatJpeg) ||
         IsEqualGUID(container, GUID_ContainerFormatGif);
}

UINT SideLimit(int asked) {
  return asked > 0 && UINT(asked) < UINT(kMaxPictureSide) ? UINT(asked) : UINT(kMaxPictureSide);
}

// Top-down, so that the converter's rows land in memory in their own order; 16 bits is RGB565,
// the devices' format.
HBITMAP MakeDibSection(HDC hdc, UINT width, UINT height, int depth, void** bits) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info;
  ZeroMemory(&info, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = LONG(width);
  info.header.biHeight = -LONG(height);
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(depth);
  info.header.biCompression = depth == 16 ? BI_BITFIELDS : BI_RGB;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  return CreateDIBSection(hdc, (const BITMAPINFO*)&info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// A copy of the picture in the asked depth; GDI converts between the formats. Takes the source.
HBITMAP InDepth(HDC hdc, HBITMAP source, UINT width, UINT height, int sourceDepth, int depth) {
  if (source == nullptr || sourceDepth == depth) return source;
  void* bits = nullptr;
  HBITMAP target = MakeDibSection(hdc, width, height, depth, &bits);
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  bool copied = false;
  if (target != nullptr && bits != nullptr && from != nullptr && to != nullptr) {
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, target);
    copied = BitBlt(to, 0, 0, int(width), int(height), from, 0, 0, SRCCOPY) != FALSE;
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (from != nullptr) DeleteDC(from);
  if (to != nullptr) DeleteDC(to);
  DeleteObject(source);
  if (!copied && target != nullptr) {
    DeleteObject(target);
    target = nullptr;
  }
  return target;
}

HBITMAP DecodeBmp(const DecompressRequest* r, const BYTE* data, DWORD size) {
  BmpLayout layout;
  if (CheckBmp(data, size, &layout) != nullptr) return nullptr;
  if (UINT(layout.width) > SideLimit(r->iMaxWidth) || UINT(layout.height) > SideLimit(r->iMaxHeight)) return nullptr;
  return InDepth(r->hdc, DibSectionFromBmp(data, layout), UINT(layout.width), UINT(layout.height), layout.bpp,
                 OutputDepth(r));
}

// Where a frame lies: a GIF's first frame on its logical screen, any other picture on its own.
struct Placement {
  UINT canvasWidth;
  UINT canvasHeight;
  UINT left;
  UINT top;
};

UINT FrameOffset(IWICBitmapFrameDecode* frame, LPCWSTR name) {
  ComRef<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader.p))) return 0;
  PROPVARIANT value;
  PropVariantInit(&value);
  UINT offset = 0;
  if (SUCCEEDED(reader.p->GetMetadataByName(name, &value)) && value.vt == VT_UI2) offset = value.uiVal;
  PropVariantClear(&value);
  return offset;
}

// The frame's pixels, blended over white, on a white canvas; null when it cannot be made.
HBITMAP Compose(HDC hdc, IWICBitmapSource* pixels, UINT width, UINT height, const Placement& at) {
  void* bits = nullptr;
  HBITMAP canvas = MakeDibSection(hdc, at.canvasWidth, at.canvasHeight, 32, &bits);
  if (canvas == nullptr || bits == nullptr) {
    if (canvas != nullptr) DeleteObject(canvas);
    return nullptr;
  }
  FillMemory(bits, SIZE_T(at.canvasWidth) * at.canvasHeight * 4, 0xFF);
  const UINT stride = width * 4;
  BYTE* frame = (BYTE*)HeapAlloc(GetProcessHeap(), 0, SIZE_T(stride) * height);
  if (frame == nullptr || FAILED(pixels->CopyPixels(nullptr, stride, stride * height, frame))) {
    if (frame != nullptr) HeapFree(GetProcessHeap(), 0, frame);
    DeleteObject(canvas);
    return nullptr;
  }
  BlendOverWhite(frame, (unsigned long)width * height);
  // Clipped to the canvas.
  const UINT room = at.left < at.canvasWidth ? at.canvasWidth - at.left : 0;
  const UINT columns = width < room ? width : room;
  for (UINT y = 0; y < height && at.top + y < at.canvasHeight && columns != 0; y++)
    CopyMemory((BYTE*)bits + (SIZE_T(at.top + y) * at.canvasWidth + at.left) * 4, frame + SIZE_T(y) * stride,
               SIZE_T(columns) * 4);
  HeapFree(GetProcessHeap(), 0, frame);
  return canvas;
}

// gifScreen: the GIF's logical screen from its header (width, height; 0 for another format).
HBITMAP DecodeWithWic(const DecompressRequest* r, IStream* stream, IWICImagingFactory* factory,
                      const UINT gifScreen[2]) {
  ComRef<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder.p)))
    return nullptr;
  GUID container;
  if (FAILED(decoder.p->GetContainerFormat(&container)) || !IsDeviceFormat(container)) return nullptr;
  ComRef<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder.p->GetFrame(0, &frame.p))) return nullptr;
  UINT width = 0, height = 0;
  if (FAILED(frame.p->GetSize(&width, &height)) || width == 0 || height == 0) return nullptr;
  Placement at = {width, height, 0, 0};
  if (IsEqualGUID(container, GUID_ContainerFormatGif)) {
    if (gifScreen[0] != 0 && gifScreen[1] != 0) {
      at.canvasWidth = gifScreen[0];
      at.canvasHeight = gifScreen[1];
    }
    at.left = FrameOffset(frame.p, L"/imgdesc/Left");
    at.top = FrameOffset(frame.p, L"/imgdesc/Top");
  }
  if (at.canvasWidth > SideLimit(r->iMaxWidth) || at.canvasHeight > SideLimit(r->iMaxHeight)) return nullptr;

  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter.p))) return nullptr;
  if (FAILED(converter.p->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
    return nullptr;
  HBITMAP bitmap = Compose(r->hdc, converter.p, width, height, at);
  return InDepth(r->hdc, bitmap, at.canvasWidth, at.canvasHeight, 32, OutputDepth(r));
}

HBITMAP Decode(DecompressRequest* r, IWICImagingFactory* factory) {
  ComRef<IStream> stream;
  if (!ReadAll(r, &stream.p)) return nullptr;
  HGLOBAL memory = nullptr;
  if (FAILED(GetHGlobalFromStream(stream.p, &memory))) return nullptr;
  STATSTG stat;
  if (FAILED(stream.p->Stat(&stat, STATFLAG_NONAME))) return nullptr;
  const DWORD size = DWORD(stat.cbSize.QuadPart);
  const BYTE* data = (const BYTE*)GlobalLock(memory);
  if (data == nullptr) return nullptr;
  const bool isBmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  HBITMAP bitmap = isBmp ? DecodeBmp(r, data, size) : nullptr;
  // What the header declares is checked against the limits before the imaging library runs.
  UINT declared[2] = {0, 0};
  const bool plausible = !isBmp && DeclaredPictureSize(data, size, &declared[0], &declared[1]) &&
                         declared[0] <= SideLimit(r->iMaxWidth) && declared[1] <= SideLimit(r->iMaxHeight);
  const bool isGif = size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F';
  GlobalUnlock(memory);
  if (isBmp || !plausible || factory == nullptr) return bitmap;
  const UINT noScreen[2] = {0, 0};
  return DecodeWithWic(r, stream.p, factory, isGif ? declared : noScreen);
}

HBITMAP DecodeWithComponent(DecompressRequest* r) {
  // The host normally has COM running on this thread; a thread already in the multithreaded
  // apartment answers RPC_E_CHANGED_MODE and can still create the factory.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HBITMAP bitmap = nullptr;
  {
    ComRef<IWICImagingFactory> factory;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     (void**)&factory.p);
    bitmap = Decode(r, factory.p);
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return bitmap;
}

}  // namespace

// The scale is not applied: pictures come back at their own size, as on the simulated device.
extern "C" HRESULT WINAPI DecompressImageIndirect(DecompressRequest* pRequest) {
  if (pRequest == nullptr) return E_FAIL;
  HBITMAP bitmap = pRequest->pfnGetData != nullptr ? DecodeWithComponent(pRequest) : nullptr;
  if (pRequest->phBM != nullptr) *pRequest->phBM = bitmap;
  if (pRequest->pfnImageProgress != nullptr) pRequest->pfnImageProgress(nullptr, TRUE, pRequest->lParam);
  if (pRequest->phBM == nullptr && bitmap != nullptr) DeleteObject(bitmap);
  return bitmap != nullptr ? S_OK : E_FAIL;
}
