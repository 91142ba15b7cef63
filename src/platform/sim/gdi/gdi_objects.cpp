// The GDI handle table: object kinds, stock objects, selection and deletion rules, live counts.
#include <unordered_map>

#include "../call_timer.h"
#include "device_control.h"
#include "gdi_internal.h"
#include "fault_injection.h"

namespace gdi {
namespace {

struct Table {
  std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;
  uintptr_t nextId = 1;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be released from static destructors
  return *table;
}

HGDIOBJ HandleFor(uintptr_t id) { return reinterpret_cast<HGDIOBJ>(0x10000 + id * 8); }

struct StockSet {
  Brush* brushes[6] = {};
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;
};

StockSet& Stock() {
  static StockSet* set = [] {
    auto* s = new StockSet;
    const COLORREF colors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                RGB(0, 0, 0)};
    for (int i = 0; i <= NULL_BRUSH; i++) {
      auto b = std::make_unique<Brush>();
      b->kind = OBJ_BRUSH;
      b->stock = true;
      b->hollow = i == NULL_BRUSH;
      b->color = i < 5 ? colors[i] : 0;
      s->brushes[i] = b.get();
      Register(std::move(b));
    }
    auto f = std::make_unique<Font>();
    f->kind = OBJ_FONT;
    f->stock = true;
    f->logFont.lfHeight = 12;
    f->logFont.lfWeight = FW_NORMAL;
    f->logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    s->font = f.get();
    Register(std::move(f));
    // Every new memory DC starts out holding this 1 x 1 monochrome bitmap.
    const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    auto bm = MakeBitmap(1, 1, 1, nullptr, true, false);
    bm->stock = true;
    SetColorTable(bm.get(), mono, 2);
    s->bitmap = bm.get();
    Adopt(std::move(bm));
    return s;
  }();
  return *set;
}

}  // namespace

HGDIOBJ Register(std::unique_ptr<Object> object) {
  Table& t = TheTable();
  uintptr_t id = t.nextId++;
  HGDIOBJ h = HandleFor(id);
  object->handle = h;
  t.objects[reinterpret_cast<uintptr_t>(h)] = std::move(object);
  return h;
}

Object* Lookup(HGDIOBJ handle) {
  if (!handle) return nullptr;
  Table& t = TheTable();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second.get();
}

Dc* LookupDc(HGDIOBJ handle) {
  Object* o = Lookup(handle);
  return o && (o->kind == OBJ_DC || o->kind == OBJ_MEMDC) ? static_cast<Dc*>(o) : nullptr;
}

Bitmap* LookupBitmap(HGDIOBJ handle) { return LookupAs<Bitmap>(handle, OBJ_BITMAP); }

void Destroy(Object* object) { TheTable().objects.erase(reinterpret_cast<uintptr_t>(object->handle)); }

Bitmap* StockBitmap() { return Stock().bitmap; }
Font* StockFont() { return Stock().font; }
Brush* StockBrush(int index) { return index >= 0 && index <= NULL_BRUSH ? Stock().brushes[index] : nullptr; }

HBITMAP Adopt(std::unique_ptr<Bitmap> bitmap) {
  if (!bitmap) return nullptr;
  bitmap->kind = OBJ_BITMAP;
  return static_cast<HBITMAP>(Register(std::move(bitmap)));
}

}  // namespace gdi

using namespace gdi;

extern "C" CESIM_API HGDIOBJ GetStockObject(int i) {
  if (i == SYSTEM_FONT) return StockFont()->handle;
  Brush* b = StockBrush(i);
  return b ? b->handle : nullptr;
}

extern "C" CESIM_API HBRUSH CreateSolidBrush(COLORREF color) {
  if (simdev::detail::InjectFault(simdev::kFaultGdiObject)) return nullptr;
  auto b = std::make_unique<Brush>();
  b->kind = OBJ_BRUSH;
  b->color = color & 0x00FFFFFF;
  return static_cast<HBRUSH>(Register(std::move(b)));
}

extern "C" CESIM_API DWORD GetObjectType(HGDIOBJ h) {
  Stock();
  Object* o = Lookup(h);
  return o ? o->kind : 0;
}

extern "C" CESIM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  simdev::detail::CallTimer timing;
  Stock();
  Dc* dc = LookupDc(hdc);
  Object* o = Lookup(h);
  if (!dc || !o) return nullptr;
  switch (o->kind) {
    case OBJ_BITMAP: {
      auto* bm = static_cast<Bitmap*>(o);
      // Only memory DCs take bitmaps, and a bitmap lives in one DC at a time (the stock one excepted).
      if (dc->kind != OBJ_MEMDC) return nullptr;
      if (bm == dc->bitmap) return bm->handle;
      if (!bm->stock && bm->selectedIn) return nullptr;
      Bitmap* old = dc->bitmap;
      if (!old->stock) old->selectedIn = nullptr;
      if (!bm->stock) bm->selectedIn = dc;
      dc->bitmap = bm;
      return old->handle;
    }
    case OBJ_FONT: {
      auto* f = static_cast<Font*>(o);
      Font* old = dc->font;
      old->selections--;
      f->selections++;
      dc->font = f;
      return old->handle;
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<Brush*>(o);
      Brush* old = dc->brush;
      old->selections--;
      b->selections++;
      dc->brush = b;
      return old->handle;
    }
    default:
      return nullptr;
  }
}

extern "C" CESIM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = LookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return dc->bitmap->handle;
    case OBJ_FONT: return dc->font->handle;
    case OBJ_BRUSH: return dc->brush->handle;
    default: return nullptr;
  }
}

extern "C" CESIM_API BOOL DeleteObject(HGDIOBJ ho) {
  simdev::detail::CallTimer timing;
  Stock();
  Object* o = Lookup(ho);
  if (!o || o->stock) return FALSE;
  switch (o->kind) {
    case OBJ_BITMAP:
      if (static_cast<Bitmap*>(o)->selectedIn) return FALSE;
      break;
    case OBJ_FONT:
      if (static_cast<Font*>(o)->selections > 0) return FALSE;
      break;
    case OBJ_BRUSH:
      if (static_cast<Brush*>(o)->selections > 0) return FALSE;
      break;
    default:
      return FALSE;  // DCs go through DeleteDC
  }
  Destroy(o);
  return TRUE;
}

extern "C" CESIM_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  simdev::detail::CallTimer timing;
  Stock();
  Object* o = Lookup(h);
  if (!o) return 0;
  if (o->kind == OBJ_BITMAP) {
    auto* bm = static_cast<Bitmap*>(o);
    if (!pv) return static_cast<int>(sizeof(BITMAP));
    BITMAP info{};
    info.bmType = 0;
    info.bmWidth = bm->width;
    info.bmHeight = bm->height;
    // A DIB section reports its own row size; a device bitmap rows rounded to 16 bits.
    info.bmWidthBytes = bm->dib ? bm->stride : ((bm->width * bm->bpp + 15) / 16) * 2;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(bm->bpp);
    info.bmBits = bm->dib ? bm->bits : nullptr;
    // A caller built for 32-bit pointers asks for fewer bytes: it gets the fields that fit.
    int n = c < static_cast<int>(sizeof(info)) ? c : static_cast<int>(sizeof(info));
    if (n <= 0) return 0;
    memcpy(pv, &info, n);
    return n;
  }
  if (o->kind == OBJ_FONT) {
    auto* f = static_cast<Font*>(o);
    if (!pv) return static_cast<int>(sizeof(LOGFONTW));
    int n = c < static_cast<int>(sizeof(LOGFONTW)) ? c : static_cast<int>(sizeof(LOGFONTW));
    if (n <= 0) return 0;
    memcpy(pv, &f->logFont, n);
    return n;
  }
  return 0;
}

namespace simdev {

GdiCounts LiveGdiObjects() {
  Stock();
  GdiCounts counts;
  for (const auto& entry : TheTable().objects) {
    const Object* o = entry.second.get();
    if (o->stock) continue;
    switch (o->kind) {
      case OBJ_DC:
      case OBJ_MEMDC: counts.dcs++; break;
      case OBJ_BITMAP: counts.bitmaps++; break;
      case OBJ_FONT: counts.fonts++; break;
      case OBJ_BRUSH: counts.brushes++; break;
      default: break;
    }
  }
  return counts;
}

}  // namespace simdev
