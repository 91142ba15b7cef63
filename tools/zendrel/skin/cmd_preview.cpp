#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/cli.h"
#include "host/commands.h"
#include "host/device_setup.h"
#include "skin/contact_sheet.h"
#include "common/errors.h"
#include "common/image_out.h"
#include "skin/layout_lint.h"
#include "skin/skin_renderer.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel preview [FILE | --layout FILE] [--device PROFILE]\n"
    "                       [--out FILE.png|.bmp] [--rates CHARGE,DISCHARGE]\n"
    "                       [--scale N] [--force]\n"
    "\n"
    "One contact sheet of the skin as the plug-in paints it at 0, 10, ..., 100 percent and at the unknown "
    "level (255), on battery and on external power, unselected and selected; each cell is labelled.\n"
    "\n"
    "  FILE, --layout FILE  a home-screen layout or the plug-in's node alone (default: the bundled example)\n"
    "  --out FILE         the sheet, PNG or BMP by its extension (default: out/contact-sheet.png)\n"
    "  --rates C,D        learned rates in seconds per percent put in the rate file before the plug-in "
    "starts, so the time text shows (default 90,600; ignored with --root)\n"
    "  --scale N          pixels per device pixel, 1 to 4 (default 2)\n"
    "  --force            go on with a layout that lint finds an error in\n"
    "\n"
    "The host paints on a dark theme ground with light text, as a home-screen theme would.\n"
    "\n";

}  // namespace

int RunPreview(int argc, char** argv) {
  Args args({"--layout", "--device", "--out", "--root", "--skin-dir", "--rates", "--scale"}, {"--force"});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(std::string(kHelp) + DeviceHelp());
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
  RefuseLayoutErrors(args, renderer.Layout(), renderer.Profile(), renderer.OwnRoot());
  ContactSheet sheet = PaintContactSheet(renderer, fs::path(layoutPath).filename().string(), state, scale);
  try {
    SaveImage(sheet.dc, sheet.width, sheet.height, outPath);
  } catch (...) {
    simdev::DeleteScreenDC(sheet.dc);
    throw;
  }
  simdev::DeleteScreenDC(sheet.dc);
  if (CurrentVerbosity() != Verbosity::Quiet)
    std::printf("Wrote %s: %d cells of %d x %d pixels (shown at %dx)\n", outPath.c_str(), sheet.cells, sheet.cellWidth,
                sheet.cellHeight, scale);
  return 0;
}

}  // namespace zendrel
