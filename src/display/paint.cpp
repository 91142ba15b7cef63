// Painting: background, gauge, power-source icon and the two texts, each drawn over the last.
#include "display/paint.h"

#include "display/wrapping_arithmetic.h"

namespace {

const COLORREF kSkinTransparent = 0xFF00FF;

// Loads one skin bitmap into a fresh memory DC. A file that cannot be loaded leaves nothing
// behind: the element is skipped rather than drawn from a null bitmap.
bool OpenSkinBitmap(PluginState& s, LPCWSTR path) {
  s.m_memDC = CreateCompatibleDC(s.m_hdc);
  s.m_bitmap = SHLoadDIBitmap(path);
  if (s.m_memDC == nullptr || s.m_bitmap == nullptr) {
    if (s.m_memDC != nullptr) DeleteDC(s.m_memDC);
    if (s.m_bitmap != nullptr) DeleteObject(s.m_bitmap);
    s.m_memDC = nullptr;
    s.m_bitmap = nullptr;
    return false;
  }
  s.m_oldBitmap = SelectObject(s.m_memDC, s.m_bitmap);
  GetObjectW(s.m_bitmap, sizeof(BITMAP), &s.m_bitmapInfo);
  return true;
}

void CloseSkinBitmap(PluginState& s) {
  SelectObject(s.m_memDC, s.m_oldBitmap);
  DeleteDC(s.m_memDC);
  DeleteObject(s.m_bitmap);
  s.m_memDC = nullptr;
  s.m_bitmap = nullptr;
  s.m_oldBitmap = nullptr;
}

// m_marginLeft at 0 percent, bmWidth - m_marginRight at 100, with the 32-bit product and unsigned
// division; a percentage above 100 or margins wider than the bitmap are held inside the bitmap.
LONG FillWidth(const PluginState& s) {
  const LONG width = s.m_bitmapInfo.bmWidth;
  const DWORD span = (DWORD)WrappingDifference(WrappingDifference(width, s.m_marginLeft), s.m_marginRight);
  const LONG fill = (LONG)((DWORD)s.m_marginLeft + (span * s.m_currentPercent) / 100u);
  if (fill < 0) return 0;
  if (fill > width) return width;
  return fill;
}

void DrawGauge(PluginState& s, BOOL selected) {
  if (!OpenSkinBitmap(s, selected ? s.m_skinSelectedPath : s.m_skinUnselectedPath)) return;
  const LONG w = s.m_bitmapInfo.bmWidth;
  const LONG h = s.m_bitmapInfo.bmHeight / 2;
  const LONG x = WrappingSum(s.m_rect.left, s.m_skinX);
  const LONG y = WrappingSum(s.m_rect.top, s.m_skinY);
  TransparentImage(s.m_hdc, x, y, w, h, s.m_memDC, 0, 0, w, h, kSkinTransparent);
  const LONG f = FillWidth(s);
  TransparentImage(s.m_hdc, x, y, f, h, s.m_memDC, 0, h, f, h, kSkinTransparent);
  CloseSkinBitmap(s);
}

void DrawPowerIcon(PluginState& s, BOOL selected) {
  if (!OpenSkinBitmap(s, selected ? s.m_stateSelectedPath : s.m_stateUnselectedPath)) return;
  const LONG w = s.m_bitmapInfo.bmWidth;
  const LONG h = s.m_bitmapInfo.bmHeight / 2;
  // Every status other than battery (0) is external power, so 255 and 2 keep to the icon's rows.
  const LONG row = s.m_acLineStatus == 0 ? 0 : 1;
  TransparentImage(s.m_hdc, WrappingSum(s.m_rect.left, s.m_stateX), WrappingSum(s.m_rect.top, s.m_stateY), w, h,
                   s.m_memDC, 0, row * h, w, h, kSkinTransparent);
  CloseSkinBitmap(s);
}

// The font is made and released even when its text is off; no text colour or mode is set, so the
// host's DC decides them.
void DrawStatusText(PluginState& s, LONG show, LONG x, LONG y, LPCWSTR text, size_t capacity) {
  s.m_font = CreateFontIndirectW(&s.m_logFont);
  s.m_oldFont = s.m_font != nullptr ? SelectObject(s.m_hdc, s.m_font) : nullptr;
  if (show != 0) {
    size_t length = 0;
    if (FAILED(StringCchLengthW(text, capacity, &length))) length = 0;
    ExtTextOutW(s.m_hdc, WrappingSum(s.m_rect.left, x), WrappingSum(s.m_rect.top, y), ETO_CLIPPED, &s.m_rect, text,
                (UINT)length, nullptr);
  }
  if (s.m_font != nullptr) {
    SelectObject(s.m_hdc, s.m_oldFont);
    DeleteObject(s.m_font);
  }
  s.m_font = nullptr;
  s.m_oldFont = nullptr;
}

}  // namespace

void Paint(PluginState& s, ImageSurface& background, const HostEvent* event) {
  if (event == nullptr) return;
  s.m_hdc = event->hdc;
  s.m_rect = event->rect;

  if (s.m_showBackground != 0) {
    if (s.m_reloadBackground != 0) {
      s.m_reloadBackground = 0;
      background.LoadFromFile(s.m_hdc, s.m_backgroundPath);
    }
    if (background.IsLoaded()) background.Draw(s.m_hdc, s.m_rect.left, s.m_rect.top, -1, -1);
  }

  if (s.m_showSkin != 0) DrawGauge(s, event->selected);
  if (s.m_showState != 0) DrawPowerIcon(s, event->selected);

  s.m_logFont.lfHeight = s.m_percentFontSize;
  s.m_logFont.lfWidth = 0;
  s.m_logFont.lfEscapement = 0;
  s.m_logFont.lfOrientation = 0;
  s.m_logFont.lfWeight = s.m_percentFontWeight;
  s.m_logFont.lfItalic = 0;
  s.m_logFont.lfUnderline = 0;
  s.m_logFont.lfStrikeOut = 0;
  s.m_logFont.lfCharSet = ANSI_CHARSET;
  s.m_logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
  s.m_logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  s.m_logFont.lfQuality = DEFAULT_QUALITY;
  s.m_logFont.lfPitchAndFamily = FIXED_PITCH;
  DrawStatusText(s, s.m_showPercent, s.m_percentX, s.m_percentY, s.m_percentText, kPercentTextCapacity);

  s.m_logFont.lfHeight = s.m_timeFontSize;
  s.m_logFont.lfWeight = s.m_timeFontWeight;
  DrawStatusText(s, s.m_showTime, s.m_timeX, s.m_timeY, s.m_timeText, kTimeTextCapacity);
}
