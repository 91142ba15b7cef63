// Fonts and text: LOGFONTW to a FreeType face found through fontconfig, ExtTextOutW and extents.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <unordered_map>

#include "../call_timer.h"
#include "device_control.h"
#include "gdi_internal.h"
#include "fault_injection.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CESIM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CESIM_ADDRESS_SANITIZER)
// fontconfig keeps a block from parsing its configuration that nothing points to at exit.
extern "C" CESIM_API const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace gdi {

struct FaceEntry {
  FT_Face face = nullptr;
  long ascentUnits = 0;   // the Windows cell: usWinAscent + usWinDescent where the font has them
  long descentUnits = 0;
};

namespace {

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

std::string FaceName(const LOGFONTW& lf) {
  std::string name;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; i++) {
    char16_t c = lf.lfFaceName[i];
    if (c < 0x80) {
      name += static_cast<char>(c);
    } else if (c < 0x800) {
      name += static_cast<char>(0xC0 | (c >> 6));
      name += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      name += static_cast<char>(0xE0 | (c >> 12));
      name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      name += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (name.empty()) name = (lf.lfPitchAndFamily & 3) == FIXED_PITCH ? "DejaVu Sans Mono" : "DejaVu Sans";
  return name;
}

// Faces are matched and opened once per family and style; fonts made at every paint reuse them.
FaceEntry* FindFace(const LOGFONTW& lf) {
  // Kept for the life of the process, reachable to the end.
  static auto& byStyle = *new std::map<std::string, FaceEntry*>;
  static auto& byFile = *new std::map<std::pair<std::string, int>, FaceEntry*>;
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  std::string family = FaceName(lf);
  std::string key = family + (bold ? "|b" : "|r") + (italic ? "i" : "");
  auto it = byStyle.find(key);
  if (it != byStyle.end()) return it->second;
  if (!Library()) return nullptr;

  FaceEntry* entry = nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  int index = 0;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    auto fileKey = std::make_pair(std::string(reinterpret_cast<char*>(file)), index);
    auto known = byFile.find(fileKey);
    if (known != byFile.end()) {
      entry = known->second;
    } else {
      FT_Face face = nullptr;
      if (FT_New_Face(Library(), fileKey.first.c_str(), index, &face) == 0) {
        entry = new FaceEntry;
        entry->face = face;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
          entry->ascentUnits = os2->usWinAscent;
          entry->descentUnits = os2->usWinDescent;
        } else {
          entry->ascentUnits = face->ascender;
          entry->descentUnits = -face->descender;
        }
        if (entry->ascentUnits + entry->descentUnits <= 0) entry->ascentUnits = face->units_per_EM;
        byFile[fileKey] = entry;
      }
    }
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  if (entry) byStyle[key] = entry;
  return entry;
}

struct Metrics {
  FT_F26Dot6 ppem = 0;  // em size in 26.6 pixels
  int ascent = 0;
  int cell = 0;
};

// lfHeight > 0 is the cell height, < 0 the character (em) height, 0 the default of 12.
bool Measure(Font* font, Metrics* m) {
  if (!font->face) font->face = FindFace(font->logFont);
  FaceEntry* f = font->face;
  if (!f) return false;
  long units = f->ascentUnits + f->descentUnits;
  long upem = f->face->units_per_EM ? f->face->units_per_EM : units;
  LONG h = font->logFont.lfHeight == 0 ? 12 : font->logFont.lfHeight;
  double em = h > 0 ? double(h) * upem / units : -double(h);
  if (em > 2000) em = 2000;
  m->ppem = static_cast<FT_F26Dot6>(std::lround(em * 64));
  m->ascent = static_cast<int>(std::lround(f->ascentUnits * em / upem));
  m->cell = h > 0 ? h : static_cast<int>(std::lround(units * em / upem));
  font->cellHeight = m->cell;
  return FT_Set_Char_Size(f->face, 0, m->ppem, 72, 72) == 0;
}

uint32_t NextCodePoint(LPCWSTR s, UINT count, UINT* i) {
  uint32_t c = s[(*i)++];
  if (c >= 0xD800 && c < 0xDC00 && *i < count && s[*i] >= 0xDC00 && s[*i] < 0xE000)
    c = 0x10000 + ((c - 0xD800) << 10) + (s[(*i)++] - 0xDC00);
  return c;
}

// A rendered glyph, kept so that texts drawn at every paint do not load and render again.
struct Glyph {
  std::vector<uint32_t> bits;     // a8 coverage, rows padded to 4 bytes
  pixman_image_t* image = nullptr;
  int left = 0;
  int top = 0;
  int advance = 0;                // pixels
  bool loaded = false;
};

// The face must already be sized to ppem (Measure does that).
const Glyph& CachedGlyph(FT_Face face, FT_F26Dot6 ppem, uint32_t code) {
  struct Key {
    FT_Face face;
    FT_F26Dot6 ppem;
    uint32_t code;
    bool operator==(const Key& o) const { return face == o.face && ppem == o.ppem && code == o.code; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.face) ^ (size_t(k.ppem) * 0x9E3779B97F4A7C15ull) ^ (size_t(k.code) << 1);
    }
  };
  // Kept for the life of the process, reachable to the end; bounded so odd texts cannot grow it without limit.
  static auto& cache = *new std::unordered_map<Key, Glyph*, KeyHash>;
  Key key{face, ppem, code};
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  if (cache.size() >= 8192) {
    for (auto& entry : cache) {
      if (entry.second->image) pixman_image_unref(entry.second->image);
      delete entry.second;
    }
    cache.clear();
  }
  auto* glyph = new Glyph;
  if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    glyph->loaded = true;
    glyph->advance = static_cast<int>((g->advance.x + 32) >> 6);
    glyph->left = g->bitmap_left;
    glyph->top = g->bitmap_top;
    if (b.width > 0 && b.rows > 0 && b.pixel_mode == FT_PIXEL_MODE_GRAY) {
      int stride = (static_cast<int>(b.width) + 3) & ~3;
      glyph->bits.assign(static_cast<size_t>(stride) * b.rows / 4 + 1, 0);
      auto* dst = reinterpret_cast<uint8_t*>(glyph->bits.data());
      for (unsigned row = 0; row < b.rows; row++)
        memcpy(dst + row * stride, b.buffer + static_cast<ptrdiff_t>(row) * b.pitch, b.width);
      glyph->image = pixman_image_create_bits(PIXMAN_a8, b.width, b.rows, glyph->bits.data(), stride);
    }
  }
  cache.emplace(key, glyph);
  return *glyph;
}

// Pen advance of the whole text in pixels, summed wide so that no spacing array can overflow it.
int64_t TextWidth(FT_Face face, FT_F26Dot6 ppem, LPCWSTR s, UINT count, const INT* dx) {
  int64_t width = 0;
  UINT unit = 0;
  for (UINT i = 0; i < count;) {
    uint32_t c = NextCodePoint(s, count, &i);
    if (dx) {
      width += dx[unit++];
      continue;
    }
    const Glyph& g = CachedGlyph(face, ppem, c);
    if (g.loaded) width += g.advance;
  }
  return width;
}

// Boxes in 64 bits: a text's cell may lie anywhere a 32-bit position and size can put it.
struct Box {
  int64_t left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
  Box Intersect(const Box& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
};

// Fills a box already clipped to the bitmap, so its sides fit an int.
void FillBox(Bitmap* bm, const Box& b, COLORREF color) {
  if (!b.Empty())
    FillBitmapRect(bm, int(b.left), int(b.top), int(b.right - b.left), int(b.bottom - b.top), color);
}

}  // namespace
}  // namespace gdi

using namespace gdi;

namespace {
simdev::TextOutObserver g_textObserver = nullptr;
void* g_textObserverContext = nullptr;
}  // namespace

void simdev::SetTextOutObserver(TextOutObserver observer, void* context) {
  g_textObserver = observer;
  g_textObserverContext = context;
}

extern "C" CESIM_API HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  simdev::detail::CallTimer timing;
  if (simdev::detail::InjectFault(simdev::kFaultGdiObject)) return nullptr;
  if (!lplf) return nullptr;
  auto font = std::make_unique<Font>();
  font->kind = OBJ_FONT;
  font->logFont = *lplf;
  font->face = FindFace(*lplf);
  if (!font->face) return nullptr;
  return static_cast<HFONT>(Register(std::move(font)));
}

extern "C" CESIM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  Dc* dc = LookupDc(hdc);
  Metrics m;
  if (!dc || !psizl || c < 0 || (c > 0 && !lpString) || !Measure(dc->font, &m)) return FALSE;
  const int64_t width = TextWidth(dc->font->face->face, m.ppem, lpString, static_cast<UINT>(c), nullptr);
  psizl->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
  psizl->cy = m.cell;
  return TRUE;
}

extern "C" CESIM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                      UINT c, const INT* lpDx) {
  simdev::detail::CallTimer timing;
  Dc* dc = LookupDc(hdc);
  Metrics m;
  if (!dc || (c > 0 && !lpString) || !Measure(dc->font, &m)) return FALSE;
  if (g_textObserver && lpString) g_textObserver(g_textObserverContext, hdc, x, y, lpString, c);
  Bitmap* bm = dc->bitmap;
  FT_Face face = dc->font->face->face;
  Box clip = {0, 0, bm->width, bm->height};
  if (lprect) {
    Box r = {lprect->left, lprect->top, lprect->right, lprect->bottom};
    if (options & ETO_OPAQUE) FillBox(bm, r.Intersect(clip), dc->bkColor);
    if (options & ETO_CLIPPED) clip = clip.Intersect(r);
  }
  if (c == 0 || clip.Empty()) return TRUE;

  const int64_t width = TextWidth(face, m.ppem, lpString, c, lpDx);
  const Box cell = {x, y, int64_t(x) + width, int64_t(y) + m.cell};
  if (dc->bkMode == OPAQUE) FillBox(bm, cell.Intersect(clip), dc->bkColor);

  // Glyphs may overhang their advance by up to a cell on each side. Only the part that is drawn
  // gets a coverage mask, so its size is bounded by the bitmap whatever the text's size.
  const int64_t margin = m.cell;
  const Box reach = {int64_t(x) - margin, y, int64_t(x) + width + margin, int64_t(y) + m.cell};
  const Box drawn = reach.Intersect(clip);
  if (drawn.Empty()) return TRUE;
  const int maskW = int(drawn.right - drawn.left), maskH = int(drawn.bottom - drawn.top);
  const int maskStride = (maskW + 3) & ~3;
  std::vector<uint32_t> maskBits(static_cast<size_t>(maskStride) * maskH / 4 + 1);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, maskW, maskH, maskBits.data(), maskStride);
  int64_t pen = x;
  const int64_t baseline = int64_t(y) + m.ascent;
  UINT unit = 0;
  for (UINT i = 0; i < c;) {
    uint32_t code = NextCodePoint(lpString, c, &i);
    const Glyph& g = CachedGlyph(face, m.ppem, code);
    if (!g.loaded) continue;
    if (g.image) {
      const int gw = pixman_image_get_width(g.image), gh = pixman_image_get_height(g.image);
      const int64_t gx = pen + g.left - drawn.left, gy = baseline - g.top - drawn.top;
      // Glyphs wholly outside the mask are passed over, so every position given to pixman fits.
      if (gx < maskW && gy < maskH && gx + gw > 0 && gy + gh > 0)
        pixman_image_composite32(PIXMAN_OP_ADD, g.image, nullptr, mask, 0, 0, 0, 0, int(gx), int(gy), gw, gh);
    }
    pen += lpDx ? lpDx[unit++] : g.advance;
  }
  pixman_color_t color = ToPixmanColor(dc->textColor);
  pixman_image_t* ink = pixman_image_create_solid_fill(&color);
  PixView view(bm, true);
  pixman_image_composite32(PIXMAN_OP_OVER, ink, mask, view.image(), 0, 0, 0, 0, int(drawn.left), int(drawn.top),
                           maskW, maskH);
  view.Commit();
  pixman_image_unref(ink);
  pixman_image_unref(mask);
  return TRUE;
}
