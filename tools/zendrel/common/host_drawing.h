// What the host draws itself around the plug-in (sheet labels, the home screen's own items): fonts,
// labels and filled rectangles on a device DC.
#pragma once

#include <string>

#include "platform.h"

namespace zendrel {

class Font {
 public:
  Font(int height, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    font_ = CreateFontIndirectW(&lf);
  }
  ~Font() { DeleteObject(font_); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT Get() const { return font_; }

 private:
  HFONT font_;
};

void Label(HDC dc, const Font& font, int x, int y, const std::string& text, COLORREF color);
void Fill(HDC dc, int x, int y, int w, int h, COLORREF color);

}  // namespace zendrel
