#include "host/home_screen.h"

#include "common/errors.h"
#include "common/host_drawing.h"

namespace zendrel {
namespace {

COLORREF Mix(COLORREF a, COLORREF b, int percentOfB) {
  auto channel = [&](int shift) {
    int x = (a >> shift) & 255, y = (b >> shift) & 255;
    return static_cast<COLORREF>((x * (100 - percentOfB) + y * percentOfB) / 100) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

}  // namespace

HDC PaintHomeScreen(SkinRenderer& renderer, const CellState& state, const Theme& theme) {
  const int width = renderer.Profile().screenWidth, height = renderer.Profile().screenHeight;
  const int pluginHeight = renderer.Height();
  HDC screen = simdev::CreateScreenDC(width, height);
  if (!screen) throw InputError("cannot create the home screen's device context");
  SetBkMode(screen, TRANSPARENT);
  const COLORREF bar = Mix(theme.ground, theme.text, 18), faint = Mix(theme.ground, theme.text, 55);
  Fill(screen, 0, 0, width, height, theme.ground);
  Font small(11, 400), item(13, 400), bold(13, 700);

  // The status bar the shell draws above every home screen.
  Fill(screen, 0, 0, width, 18, bar);
  for (int i = 0; i < 4; ++i) Fill(screen, 4 + i * 4, 13 - i * 3, 3, 3 + i * 3, theme.text);
  Label(screen, small, width - 34, 3, "12:30", theme.text);

  const int top = 22;
  RECT rect{0, top, width, top + pluginHeight};
  renderer.Paint(screen, rect, state, theme);

  // The home screen's other items, as the plug-in shares the screen with them.
  const char* items[][2] = {{"Calendar", "No upcoming appointments"}, {"Inbox", "2 new messages"},
                            {"Profile", "Normal"}};
  int y = top + pluginHeight + 6;
  for (const auto& it : items) {
    if (y + 34 > height - 22) break;
    Label(screen, bold, 6, y, it[0], theme.text);
    Label(screen, item, 6, y + 16, it[1], faint);
    y += 38;
  }

  // The soft keys.
  Fill(screen, 0, height - 20, width, 20, bar);
  Label(screen, bold, 6, height - 17, "Start", theme.text);
  Label(screen, bold, width - 64, height - 17, "Contacts", theme.text);
  return screen;
}

}  // namespace zendrel
