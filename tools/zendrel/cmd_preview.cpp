#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli.h"
#include "commands.h"
#include "device_setup.h"
#include "errors.h"
#include "image_out.h"
#include "skin_renderer.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel preview [FILE | --layout FILE] [--device PROFILE] [--out FILE.png|.bmp]\n"
    "                       [--rates CHARGE,DISCHARGE] [--scale N]\n"
    "\n"
    "One contact sheet of the skin as the plug-in paints it at 0, 10, ..., 100 percent, on battery and on\n"
    "external power, unselected and selected; each cell is labelled.\n"
    "\n"
    "  FILE, --layout FILE  a home-screen layout or the plug-in's node alone (default: the bundled example)\n"
    "  --out FILE         the sheet, PNG or BMP by its extension (default: out/contact-sheet.png)\n"
    "  --rates C,D        learned rates in seconds per percent put in the rate file before the plug-in\n"
    "                     starts, so the time text shows (default 90,600; ignored with --root)\n"
    "  --scale N          pixels per device pixel, 1 to 4 (default 2)\n"
    "\n"
    "The host paints on a dark theme ground with light text, as a home-screen theme would.\n"
    "\n";

class Font {
 public:
  Font(int height, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    font_ = CreateFontIndirectW(&lf);
  }
  ~Font() { DeleteObject(font_); }
  HFONT Get() const { return font_; }

 private:
  HFONT font_;
};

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

}  // namespace

int RunPreview(int argc, char** argv) {
  Args args({"--layout", "--device", "--out", "--root", "--skin-dir", "--rates", "--scale"}, {});
  if (!args.Parse(argc, argv, 2)) {
    std::printf("%s%s", kHelp, kDeviceHelp);
    return 0;
  }
  std::string layoutPath = LayoutArgument(args);
  std::string outPath = args.Get("--out", (fs::path("out") / "contact-sheet.png").string());
  ImageFormatOf("--out", outPath);
  int scale = static_cast<int>(ParseInteger("--scale", args.Get("--scale", "2"), 1, 4));
  CellState state;
  state.charging = true;
  ParseRates(args.Get("--rates", "90,600"), &state.chargeRate, &state.dischargeRate);

  SkinRenderer renderer(args, "zendrel-preview");
  renderer.Load(layoutPath, "preview");
  const simdev::DeviceProfile& profile = renderer.Profile();
  const int width = profile.screenWidth, height = renderer.Height();
  const int cw = width * scale, ch = height * scale, gap = 10, labelWidth = 58, top = 58;
  const int columns = 4, rows = 11;
  const int sheetW = labelWidth + columns * (cw + gap) + gap;
  const int sheetH = top + rows * (ch + gap) + gap;
  HDC sheet = simdev::CreateScreenDC(sheetW, sheetH);
  HDC cell = simdev::CreateScreenDC(width, height);
  if (!sheet || !cell) throw InputError("cannot create the contact sheet's device contexts");
  SetBkMode(sheet, TRANSPARENT);
  Fill(sheet, 0, 0, sheetW, sheetH, RGB(0xEE, 0xF1, 0xF5));
  Font titleFont(15, 700), headFont(13, 700), rowFont(13, 400);
  std::string title = fs::path(layoutPath).filename().string() + " on " + profile.description + ", rates " +
                      std::to_string(state.chargeRate) + " / " + std::to_string(state.dischargeRate) + " s per %";
  if (renderer.OwnRoot()) title = fs::path(layoutPath).filename().string() + " on " + profile.description;
  Label(sheet, titleFont, gap, 10, title, RGB(0x1F, 0x23, 0x28));
  const char* heads[columns] = {"battery", "battery, selected", "external power", "external, selected"};
  for (int c = 0; c < columns; ++c)
    Label(sheet, headFont, labelWidth + gap + c * (cw + gap), 36, heads[c], RGB(0x39, 0x41, 0x4A));

  RECT rect{0, 0, width, height};
  for (int r = 0; r < rows; ++r) {
    int y = top + gap + r * (ch + gap);
    state.percent = r * 10;
    Label(sheet, headFont, gap, y + ch / 2 - 8, std::to_string(state.percent) + "%", RGB(0x39, 0x41, 0x4A));
    for (int c = 0; c < columns; ++c) {
      state.source = c < 2 ? Source::Battery : Source::External;
      state.selected = (c % 2) == 1;
      renderer.Paint(cell, rect, state, kDarkTheme);
      int x = labelWidth + gap + c * (cw + gap);
      Fill(sheet, x - 1, y - 1, cw + 2, ch + 2, RGB(0x9A, 0xA3, 0xAD));
      StretchBlt(sheet, x, y, cw, ch, cell, 0, 0, width, height, SRCCOPY);
    }
  }
  simdev::DeleteScreenDC(cell);
  try {
    SaveImage(sheet, sheetW, sheetH, outPath);
  } catch (...) {
    simdev::DeleteScreenDC(sheet);
    throw;
  }
  simdev::DeleteScreenDC(sheet);
  std::printf("Wrote %s: %d cells of %d x %d pixels (shown at %dx)\n", outPath.c_str(), rows * columns, width, height,
              scale);
  return 0;
}

}  // namespace zendrel
