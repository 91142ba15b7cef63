// zendrel serve: the skin studio, a live page for skin authors.
#include <cstdio>
#include <filesystem>

#include "host/cli.h"
#include "host/commands.h"
#include "common/errors.h"
#include "skin/skin_renderer.h"
#include "studio/studio_server.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel serve [FILE | --layout FILE] [--device PROFILE] [--root DIR]\n"
    "                     [--skin-dir DIR]... [--port N] [--stop-after DURATION]\n"
    "                     [--render-budget N]\n"
    "\n"
    "The skin studio: a web server on 127.0.0.1 (this machine only) with one page that shows the skin "
    "as the plug-in paints it, at any level (or the unknown level, 255), power source, selection, charging "
    "state, learned rates and time style, at 1x and enlarged with pixel rulers, a pixel grid from 4x and "
    "the element boxes; the place and colour of the pixel under the pointer; the plug-in on the whole "
    "home screen at 1:1 on a light and a dark theme; the last edit before and after; the contact sheet; "
    "and the layout beside lint's findings, each element linked to its lines. Drag an element, or click "
    "it and press the arrow keys, to move it in the layout; play the levels 0 to 100 in the chosen state. "
    "When the layout or one of its pictures changes on disk the page follows within a second; a layout "
    "that does not read shows its error and keeps the last good render.\n"
    "\n"
    "  FILE, --layout FILE  a home-screen layout or the plug-in's node alone (default: the bundled example)\n"
    "  --port N           the port to listen on (default 8765; 0 picks a free one)\n"
    "  --stop-after D     stop by itself after D (90s, 15m, 1h); by default it runs until Ctrl-C\n"
    "  --render-budget N  render units a second before requests get 429 (a cell 1, a sheet 10; "
    "default 60)\n"
    "\n"
    "The server reads only the layout, the pictures it names (real files inside the layout's folder, a "
    "--skin-dir or the --root, never through a link to elsewhere) and its own page, whatever a request asks; "
    "it answers only requests addressed to 127.0.0.1, localhost or [::1] with its port. Its one write is the "
    "page's move of an element: POST /move with the page's token puts the new x and y into the layout file, "
    "changing only those values' text.\n"
    "\n";

}  // namespace

int RunServe(int argc, char** argv) {
  Args args({"--layout", "--device", "--root", "--skin-dir", "--port", "--stop-after", "--render-budget"}, {});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(std::string(kHelp) + DeviceHelp());
    return 0;
  }
  StudioOptions options;
  options.layoutPath = LayoutArgument(args);
  options.port = static_cast<int>(ParseInteger("--port", args.Get("--port", "8765"), 0, 65535));
  options.renderBudget =
      static_cast<int>(ParseInteger("--render-budget", args.Get("--render-budget", "60"), 1, 100000));
  if (args.Has("--stop-after")) options.stopAfterSeconds = ParseDuration("--stop-after", args.Get("--stop-after"));
  options.lintArguments = {options.layoutPath};
  for (const char* option : {"--device", "--root"})
    if (args.Has(option)) options.lintArguments.insert(options.lintArguments.end(), {option, args.Get(option)});
  std::string folder = fs::path(options.layoutPath).parent_path().string();
  options.watchFolders = {folder.empty() ? "." : folder};
  for (const std::string& dir : args.GetAll("--skin-dir")) {
    options.lintArguments.insert(options.lintArguments.end(), {"--skin-dir", dir});
    options.watchFolders.push_back(dir);
  }
  options.servedFolders = options.watchFolders;
  if (args.Has("--root")) options.servedFolders.push_back(args.Get("--root"));
  return RunStudio(args, options);
}

}  // namespace zendrel
