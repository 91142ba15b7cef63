// DecompressImageIndirect: reads the picture through the request's callback only, picks the
// decoder from the first bytes and hands back a bitmap in the asked depth, or null.
#include <algorithm>

#include "../call_timer.h"
#include "device_control.h"
#include "../gdi/gdi_internal.h"

namespace {

// A stream that never ends is cut here.
constexpr size_t kMaxStream = size_t(64) << 20;

simdev::DecompressObserver* g_observer = nullptr;

bool ReadAll(DecompressRequest* r, std::vector<uint8_t>* out) {
  uint8_t own[4096];
  uint8_t* buffer = r->pbBuffer && r->dwBufferMax ? r->pbBuffer : own;
  DWORD capacity = r->pbBuffer && r->dwBufferMax ? r->dwBufferMax : DWORD(sizeof(own));
  for (;;) {
    DWORD n = r->pfnGetData(reinterpret_cast<LPSTR>(buffer), capacity, r->lParam);
    if (g_observer) g_observer->OnRead(capacity, n);
    if (n == 0) return true;
    n = std::min(n, capacity);  // a callback claiming more than the buffer holds is not believed
    r->dwBufferCurrent = n;
    if (out->size() + n > kMaxStream) return false;
    out->insert(out->end(), buffer, buffer + n);
  }
}

bool StartsWith(const std::vector<uint8_t>& d, const char* magic, size_t n) {
  return d.size() >= n && memcmp(d.data(), magic, n) == 0;
}

int OutputDepth(const DecompressRequest* r) {
  if (r->iBitDepth == 16 || r->iBitDepth == 24 || r->iBitDepth == 32) return r->iBitDepth;
  gdi::Dc* dc = gdi::LookupDc(r->hdc);
  if (dc && (dc->bitmap->bpp == 16 || dc->bitmap->bpp == 24 || dc->bitmap->bpp == 32)) return dc->bitmap->bpp;
  return gdi::ScreenBpp();
}

HBITMAP Decode(DecompressRequest* r) {
  if (!r->pfnGetData) return nullptr;
  std::vector<uint8_t> data;
  if (!ReadAll(r, &data)) return nullptr;
  int maxW = r->iMaxWidth > 0 ? std::min(r->iMaxWidth, gdi::kMaxPictureSide) : gdi::kMaxPictureSide;
  int maxH = r->iMaxHeight > 0 ? std::min(r->iMaxHeight, gdi::kMaxPictureSide) : gdi::kMaxPictureSide;
  gdi::DecodedPicture picture;
  bool ok = false;
  if (StartsWith(data, "BM", 2)) ok = imgdec::DecodeBmp(data.data(), data.size(), maxW, maxH, &picture);
  else if (StartsWith(data, "\x89PNG\r\n\x1a\n", 8)) ok = imgdec::DecodePng(data.data(), data.size(), maxW, maxH, &picture);
  else if (StartsWith(data, "\xFF\xD8\xFF", 3)) ok = imgdec::DecodeJpeg(data.data(), data.size(), maxW, maxH, &picture);
  else if (StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6))
    ok = imgdec::DecodeGif(data.data(), data.size(), maxW, maxH, &picture);
  if (!ok) return nullptr;
  data.clear();
  data.shrink_to_fit();

  static const DWORD k565[3] = {0xF800, 0x07E0, 0x001F};
  int depth = OutputDepth(r);
  auto bm = gdi::MakeBitmap(picture.width, picture.height, depth, depth == 16 ? k565 : nullptr, true, true);
  if (!bm) return nullptr;
  pixman_image_t* from = pixman_image_create_bits(picture.format, picture.width, picture.height, picture.pixels.data(),
                                                  picture.stride);
  pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, bm->image, 0, 0, 0, 0, 0, 0, picture.width, picture.height);
  pixman_image_unref(from);
  return gdi::Adopt(std::move(bm));
}

}  // namespace

namespace imgdec {

bool Plausible(int width, int height, size_t dataSize, int maxWidth, int maxHeight) {
  if (width <= 0 || height <= 0 || width > maxWidth || height > maxHeight) return false;
  return uint64_t(width) * uint64_t(height) <= uint64_t(dataSize) * 8000 + (uint64_t(1) << 22);
}

}  // namespace imgdec

// The scale is not applied: pictures come back at their own size.
void simdev::SetDecompressObserver(DecompressObserver* observer) { g_observer = observer; }

extern "C" CESIM_API HRESULT DecompressImageIndirect(DecompressRequest* pRequest) {
  simdev::detail::CallTimer timing;
  if (!pRequest) return E_FAIL;
  if (g_observer) g_observer->OnRequest(*pRequest);
  HBITMAP bm = Decode(pRequest);
  if (pRequest->phBM) *pRequest->phBM = bm;
  if (pRequest->pfnImageProgress) pRequest->pfnImageProgress(nullptr, TRUE, pRequest->lParam);
  if (!pRequest->phBM && bm) DeleteObject(bm);
  return bm ? S_OK : E_FAIL;
}
