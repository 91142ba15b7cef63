#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/cli.h"
#include "host/commands.h"
#include "common/errors.h"
#include "replay/model_log.h"
#include "host/skin_art.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel example [--out DIR] [--days N] [--seed N]\n"
    "\n"
    "Writes the bundled example: layout.xml (a home-screen file with the plug-in's\n"
    "node), its pictures (background.bmp; gauge.bmp and gauge-selected.bmp, each a\n"
    "base half over a fill half; power.bmp and power-selected.bmp, a battery row\n"
    "over an external-power row; magenta is transparent) and battery-log.csv, a\n"
    "modelled log of a phone's days with charge sessions and a lithium-ion curve.\n"
    "The same options give the same files on every machine.\n"
    "\n"
    "  --out DIR    where to write (default: examples/)\n"
    "  --days N     days of modelled log, 1 to 60 (default 7)\n"
    "  --seed N     the model's seed (default 2003)\n";

}  // namespace

int RunExample(int argc, char** argv) {
  Args args({"--out", "--days", "--seed"}, {});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(kHelp);
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument '" + args.Positional()[0] + "'");
  std::string dir = args.Get("--out", "examples");
  ModelOptions model;
  model.days = static_cast<int>(ParseInteger("--days", args.Get("--days", "7"), 1, 60));
  model.seed = static_cast<uint32_t>(ParseInteger("--seed", args.Get("--seed", "2003"), 0, 0xFFFFFFFFLL));
  ExampleFiles files = WriteExampleSkin(dir);
  std::string logPath = (fs::path(dir) / "battery-log.csv").string();
  std::ofstream out(logPath, std::ios::trunc);
  out << ModelBatteryLog(model);
  CloseOutput(out, logPath, "cannot write");
  std::printf("Wrote %s, its five pictures and %s (%d days)\n", files.layout.c_str(), logPath.c_str(), model.days);
  return 0;
}

}  // namespace zendrel
