#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli.h"
#include "commands.h"
#include "device_setup.h"
#include "errors.h"
#include "plugin_host.h"
#include "power_status.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel preview [--layout FILE] [--device PROFILE] [--out FILE.png] [--rates CHARGE,DISCHARGE]\n"
    "                       [--scale N]\n"
    "\n"
    "One contact sheet of the skin as the plug-in paints it at 0, 10, ..., 100 percent, on battery and on\n"
    "external power, unselected and selected; each cell is labelled.\n"
    "\n"
    "  --layout FILE      a home-screen layout or the plug-in's node alone (default: the bundled example)\n"
    "  --out FILE.png     the sheet (default: out/contact-sheet.png)\n"
    "  --rates C,D        learned rates in seconds per percent put in the rate file before the plug-in\n"
    "                     starts, so the time text shows (default 90,600; ignored with --root)\n"
    "  --scale N          pixels per device pixel, 1 to 4 (default 2)\n"
    "\n"
    "The host paints on a dark theme ground with light text, as a home-screen theme would.\n"
    "\n";

const COLORREF kThemeGround = RGB(0x14, 0x1C, 0x2B);
const COLORREF kThemeText = RGB(0xF2, 0xF5, 0xFA);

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
  if (!args.Positional().empty()) throw UsageError("unexpected argument '" + args.Positional()[0] + "'");
  simdev::DeviceProfile profile = SelectProfile(args.Get("--device"));
  std::string outPath = args.Get("--out", (fs::path("out") / "contact-sheet.png").string());
  int scale = static_cast<int>(ParseInteger("--scale", args.Get("--scale", "2"), 1, 4));
  std::string ratesText = args.Get("--rates", "90,600");
  size_t comma = ratesText.find(',');
  if (comma == std::string::npos) throw UsageError("--rates: '" + ratesText + "' is not CHARGE,DISCHARGE");
  int chargeRate = static_cast<int>(ParseInteger("--rates", ratesText.substr(0, comma), 0, 1000000));
  int dischargeRate = static_cast<int>(ParseInteger("--rates", ratesText.substr(comma + 1), 0, 1000000));
  std::string layoutPath = args.Get("--layout", BundledFile("layout.xml"));

  simdev::SetProfile(profile);
  std::unique_ptr<TempFolder> temp;
  bool ownRoot = ChooseRoot(args, "zendrel-preview", &temp);
  LayoutFile layout(layoutPath);
  std::vector<PictureRef> pictures = StageLayoutPictures(args, layout, ownRoot, "preview");
  if (!ownRoot) SeedRates(chargeRate, dischargeRate);

  PluginModule module;
  PluginHost host(module);
  LogSample start;
  start.percent = 100;
  start.source = Source::Battery;
  simdev::SetPowerStatus(PowerStatusFor(start));
  host.Create();
  host.Initialize(layout.PluginNode());
  const int width = profile.screenWidth, height = host.Height();
  if (height <= 0 || height > 1024)
    throw InputError(layout.Path(), layout.PluginLine(), "the plug-in reports a height of " + std::to_string(height));

  const int cw = width * scale, ch = height * scale, gap = 10, labelWidth = 58, top = 58;
  const int columns = 4, rows = 11;
  const int sheetW = labelWidth + columns * (cw + gap) + gap;
  const int sheetH = top + rows * (ch + gap) + gap;
  HDC sheet = simdev::CreateScreenDC(sheetW, sheetH);
  HDC cell = simdev::CreateScreenDC(width, height);
  if (!sheet || !cell) throw InputError("cannot create the contact sheet's device contexts");
  SetBkMode(sheet, TRANSPARENT);
  SetBkMode(cell, TRANSPARENT);
  SetTextColor(cell, kThemeText);
  Fill(sheet, 0, 0, sheetW, sheetH, RGB(0xEE, 0xF1, 0xF5));
  Font titleFont(15, 700), headFont(13, 700), rowFont(13, 400);
  std::string title = fs::path(layoutPath).filename().string() + " on " + profile.description + ", rates " +
                      std::to_string(chargeRate) + " / " + std::to_string(dischargeRate) + " s per %";
  if (ownRoot) title = fs::path(layoutPath).filename().string() + " on " + profile.description;
  Label(sheet, titleFont, gap, 10, title, RGB(0x1F, 0x23, 0x28));
  const char* heads[columns] = {"battery", "battery, selected", "external power", "external, selected"};
  for (int c = 0; c < columns; ++c)
    Label(sheet, headFont, labelWidth + gap + c * (cw + gap), 36, heads[c], RGB(0x39, 0x41, 0x4A));

  RECT rect{0, 0, width, height};
  HBRUSH ground = CreateSolidBrush(kThemeGround);
  for (int r = 0; r < rows; ++r) {
    int percent = r * 10;
    int y = top + gap + r * (ch + gap);
    Label(sheet, headFont, gap, y + ch / 2 - 8, std::to_string(percent) + "%", RGB(0x39, 0x41, 0x4A));
    for (int c = 0; c < columns; ++c) {
      LogSample s;
      s.percent = percent;
      s.source = c < 2 ? Source::Battery : Source::External;
      simdev::SetPowerStatus(PowerStatusFor(s));
      FillRect(cell, &rect, ground);
      host.Paint(cell, rect, (c % 2) == 1);
      host.TakeRequests();
      int x = labelWidth + gap + c * (cw + gap);
      Fill(sheet, x - 1, y - 1, cw + 2, ch + 2, RGB(0x9A, 0xA3, 0xAD));
      StretchBlt(sheet, x, y, cw, ch, cell, 0, 0, width, height, SRCCOPY);
    }
  }
  DeleteObject(ground);
  host.Destroy();
  std::error_code ec;
  if (fs::path(outPath).has_parent_path()) fs::create_directories(fs::path(outPath).parent_path(), ec);
  std::string error;
  bool saved = simdev::SavePng(sheet, outPath, &error);
  simdev::DeleteScreenDC(cell);
  simdev::DeleteScreenDC(sheet);
  if (!saved) throw InputError(outPath, 0, "cannot write the contact sheet: " + error);
  std::printf("Wrote %s: %d cells of %d x %d pixels (shown at %dx)\n", outPath.c_str(), rows * columns, width, height,
              scale);
  return 0;
}

}  // namespace zendrel
