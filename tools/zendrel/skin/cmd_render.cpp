// zendrel render: one state of a skin, painted as preview paints each cell of its sheet.
#include <cstdio>

#include "host/cli.h"
#include "host/commands.h"
#include "common/time_text_styles.h"
#include "common/errors.h"
#include "common/image_out.h"
#include "skin/layout_lint.h"
#include "skin/skin_renderer.h"

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel render [FILE | --layout FILE] [--percent N]\n"
    "                      [--source battery|external] [--selected] [--charging]\n"
    "                      [--rates CHARGE,DISCHARGE] [--format STYLE]\n"
    "                      [--theme dark|light] [--scale N] [--device PROFILE]\n"
    "                      [--out FILE.png|.bmp] [--force]\n"
    "\n"
    "One state of the skin, painted by the plug-in as a cell of the preview's contact sheet is.\n"
    "\n"
    "  FILE, --layout FILE  a home-screen layout or the plug-in's node alone (default: the bundled example)\n"
    "  --percent N        the battery level, 0 to 100, or 255: the device knows none (default 100)\n"
    "  --source S         battery (the default) or external power\n"
    "  --selected         paint the plug-in as the selected item\n"
    "  --charging         the device reports that it is charging (external power below 100 percent)\n"
    "  --rates C,D        learned rates in seconds per percent put in the rate file first (default "
    "90,600; ignored with --root)\n"
    "  --format STYLE     a time style in place of the layout's own (JHM, DHM, jhm, ...)\n"
    "  --theme T          the ground under the plug-in: dark (the default) or light\n"
    "  --scale N          pixels per device pixel, 1 to 8 (default 1)\n"
    "  --out FILE         the picture, PNG or BMP by its extension (default: out/cell.png)\n"
    "  --force            go on with a layout that lint finds an error in\n"
    "\n";

Source ParseSource(const std::string& text) {
  if (text == "battery") return Source::Battery;
  if (text == "external") return Source::External;
  throw UsageError("--source: '" + text + "' is neither battery nor external");
}

const Theme& ParseTheme(const std::string& text) {
  if (text == "dark") return kDarkTheme;
  if (text == "light") return kLightTheme;
  throw UsageError("--theme: '" + text + "' is neither dark nor light");
}

CellState CellStateFromArgs(const Args& args) {
  CellState state;
  state.percent = ParseLevel("--percent", args.Get("--percent", "100"));
  state.source = ParseSource(args.Get("--source", "battery"));
  state.selected = args.Has("--selected");
  state.charging = args.Has("--charging");
  ParseRates(args.Get("--rates", "90,600"), &state.chargeRate, &state.dischargeRate);
  state.format = args.Get("--format");
  if (args.Has("--format") && !IsDurationStyle(state.format))
    throw UsageError("--format: '" + state.format + "' is none of the time styles");
  return state;
}

}  // namespace

int RunRender(int argc, char** argv) {
  Args args({"--layout", "--device", "--out", "--root", "--skin-dir", "--rates", "--scale", "--percent", "--source",
             "--format", "--theme"},
            {"--selected", "--charging", "--force"});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(std::string(kHelp) + DeviceHelp());
    return 0;
  }
  std::string layoutPath = LayoutArgument(args);
  std::string outPath = args.Get("--out", "out/cell.png");
  ImageFormatOf("--out", outPath);
  const int scale = static_cast<int>(ParseInteger("--scale", args.Get("--scale", "1"), 1, 8));
  const Theme& theme = ParseTheme(args.Get("--theme", "dark"));
  CellState state = CellStateFromArgs(args);

  SkinRenderer renderer(args, "zendrel-render");
  renderer.Load(layoutPath, "render");
  RefuseLayoutErrors(args, renderer.Layout(), renderer.Profile(), renderer.OwnRoot());
  HDC cell = renderer.PaintCell(state, theme);
  const int width = renderer.Profile().screenWidth, height = renderer.Height();
  HDC out = cell;
  if (scale > 1) {
    out = simdev::CreateScreenDC(width * scale, height * scale);
    StretchBlt(out, 0, 0, width * scale, height * scale, cell, 0, 0, width, height, SRCCOPY);
  }
  try {
    SaveImage(out, width * scale, height * scale, outPath);
  } catch (...) {
    if (out != cell) simdev::DeleteScreenDC(out);
    simdev::DeleteScreenDC(cell);
    throw;
  }
  if (out != cell) simdev::DeleteScreenDC(out);
  simdev::DeleteScreenDC(cell);
  if (CurrentVerbosity() != Verbosity::Quiet)
    std::printf("Wrote %s: %d x %d pixels\n", outPath.c_str(), width * scale, height * scale);
  return 0;
}

}  // namespace zendrel
