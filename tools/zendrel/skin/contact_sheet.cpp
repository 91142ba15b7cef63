#include "skin/contact_sheet.h"

#include "common/errors.h"
#include "common/host_drawing.h"

namespace zendrel {
ContactSheet PaintContactSheet(SkinRenderer& renderer, const std::string& layoutName, CellState state, int scale) {
  const simdev::DeviceProfile& profile = renderer.Profile();
  const int width = profile.screenWidth, height = renderer.Height();
  const int cw = width * scale, ch = height * scale, gap = 10, labelWidth = 58, top = 58;
  // 0 to 100 in tens, then the unknown level; the last column is the first on a light theme, as a
  // skin must read on both kinds of theme.
  const int columns = 5, rows = 12;
  const int sheetW = labelWidth + columns * (cw + gap) + gap;
  const int sheetH = top + rows * (ch + gap) + gap;
  HDC sheet = simdev::CreateScreenDC(sheetW, sheetH);
  HDC cell = simdev::CreateScreenDC(width, height);
  if (!sheet || !cell) throw InputError("cannot create the contact sheet's device contexts");
  SetBkMode(sheet, TRANSPARENT);
  Fill(sheet, 0, 0, sheetW, sheetH, RGB(0xEE, 0xF1, 0xF5));
  Font titleFont(15, 700), headFont(13, 700), noteFont(11, 400);
  std::string title = layoutName + " on " + profile.description + ", rates " +
                      std::to_string(state.chargeRate) + " / " + std::to_string(state.dischargeRate) + " s per %";
  if (renderer.OwnRoot()) title = layoutName + " on " + profile.description;
  Label(sheet, titleFont, gap, 10, title, RGB(0x1F, 0x23, 0x28));
  const char* heads[columns] = {"battery", "battery, selected", "external power", "external, selected",
                                "battery, light theme"};
  for (int c = 0; c < columns; ++c)
    Label(sheet, headFont, labelWidth + gap + c * (cw + gap), 36, heads[c], RGB(0x39, 0x41, 0x4A));

  RECT rect{0, 0, width, height};
  for (int r = 0; r < rows; ++r) {
    int y = top + gap + r * (ch + gap);
    state.percent = r <= 10 ? r * 10 : BATTERY_PERCENTAGE_UNKNOWN;
    if (r <= 10) {
      Label(sheet, headFont, gap, y + ch / 2 - 8, std::to_string(state.percent) + "%", RGB(0x39, 0x41, 0x4A));
    } else {
      Label(sheet, headFont, gap, y + ch / 2 - 16, "255", RGB(0x39, 0x41, 0x4A));
      Label(sheet, noteFont, gap, y + ch / 2, "unknown", RGB(0x39, 0x41, 0x4A));
    }
    for (int c = 0; c < columns; ++c) {
      const bool light = c == 4;
      state.source = c < 2 || light ? Source::Battery : Source::External;
      state.selected = !light && (c % 2) == 1;
      renderer.Paint(cell, rect, state, light ? kLightTheme : kDarkTheme);
      int x = labelWidth + gap + c * (cw + gap);
      Fill(sheet, x - 1, y - 1, cw + 2, ch + 2, RGB(0x9A, 0xA3, 0xAD));
      StretchBlt(sheet, x, y, cw, ch, cell, 0, 0, width, height, SRCCOPY);
    }
  }
  simdev::DeleteScreenDC(cell);
  return {sheet, sheetW, sheetH, rows * columns, width, height};
}

}  // namespace zendrel
