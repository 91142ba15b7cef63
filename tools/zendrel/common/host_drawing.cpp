#include "common/host_drawing.h"

#include "device_control.h"

namespace zendrel {

void Label(HDC dc, const Font& font, int x, int y, const std::string& text, COLORREF color) {
  HGDIOBJ old = SelectObject(dc, font.Get());
  SetTextColor(dc, color);
  std::u16string t = simdev::FromUtf8(text);
  ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(t.c_str()), static_cast<UINT>(t.size()), nullptr);
  SelectObject(dc, old);
}

void Fill(HDC dc, int x, int y, int w, int h, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  RECT r{x, y, x + w, y + h};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace zendrel
