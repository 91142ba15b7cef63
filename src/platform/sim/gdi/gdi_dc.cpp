// Device contexts: memory DCs, the host's screen DC, device capabilities and the text state.
#include "../call_timer.h"
#include "device_control.h"
#include "gdi_internal.h"
#include "fault_injection.h"

namespace gdi {
namespace {

HDC MakeDc(DWORD kind, Bitmap* bitmap, bool ownsBitmap) {
  auto dc = std::make_unique<Dc>();
  dc->kind = kind;
  dc->bitmap = bitmap;
  dc->ownsBitmap = ownsBitmap;
  dc->font = StockFont();
  dc->font->selections++;
  dc->brush = StockBrush(WHITE_BRUSH);
  dc->brush->selections++;
  Dc* raw = dc.get();
  HDC h = static_cast<HDC>(Register(std::move(dc)));
  if (!bitmap->stock) bitmap->selectedIn = raw;
  return h;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

extern "C" CESIM_API HDC CreateCompatibleDC(HDC hdc) {
  simdev::detail::CallTimer timing;
  if (simdev::detail::InjectFault(simdev::kFaultGdiObject)) return nullptr;
  if (hdc && !LookupDc(hdc)) return nullptr;
  return MakeDc(OBJ_MEMDC, StockBitmap(), false);
}

extern "C" CESIM_API BOOL DeleteDC(HDC hdc) {
  simdev::detail::CallTimer timing;
  Dc* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  // What the DC held is released, not deleted; the screen DC's own bitmap goes with it.
  dc->font->selections--;
  dc->brush->selections--;
  Bitmap* bm = dc->bitmap;
  if (!bm->stock) bm->selectedIn = nullptr;
  bool owns = dc->ownsBitmap;
  Destroy(dc);
  if (owns) Destroy(bm);
  return TRUE;
}

extern "C" CESIM_API int GetDeviceCaps(HDC hdc, int index) {
  Dc* dc = LookupDc(hdc);
  if (!dc) return 0;
  const simdev::DeviceProfile& p = simdev::Profile();
  switch (index) {
    case HORZRES: return p.screenWidth;
    case VERTRES: return p.screenHeight;
    // A memory DC answers for the display it was made compatible with, whatever bitmap it holds.
    case BITSPIXEL: return ScreenBpp();
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

extern "C" CESIM_API COLORREF SetTextColor(HDC hdc, COLORREF color) {
  Dc* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->textColor;
  dc->textColor = color & 0x00FFFFFF;
  return old;
}

extern "C" CESIM_API COLORREF GetTextColor(HDC hdc) {
  Dc* dc = LookupDc(hdc);
  return dc ? dc->textColor : CLR_INVALID;
}

extern "C" CESIM_API COLORREF SetBkColor(HDC hdc, COLORREF color) {
  Dc* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = color & 0x00FFFFFF;
  return old;
}

extern "C" CESIM_API COLORREF GetBkColor(HDC hdc) {
  Dc* dc = LookupDc(hdc);
  return dc ? dc->bkColor : CLR_INVALID;
}

extern "C" CESIM_API int SetBkMode(HDC hdc, int mode) {
  Dc* dc = LookupDc(hdc);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

extern "C" CESIM_API int GetBkMode(HDC hdc) {
  Dc* dc = LookupDc(hdc);
  return dc ? dc->bkMode : 0;
}

namespace simdev {

HDC CreateScreenDC(int width, int height) {
  auto bm = MakeScreenFormatBitmap(width, height, false);
  if (!bm) return nullptr;
  Bitmap* raw = bm.get();
  Adopt(std::move(bm));
  return MakeDc(OBJ_DC, raw, true);
}

void DeleteScreenDC(HDC hdc) {
  Dc* dc = LookupDc(hdc);
  if (dc && dc->ownsBitmap) DeleteDC(hdc);
}

}  // namespace simdev
