#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "accuracy.h"
#include "cli.h"
#include "commands.h"
#include "device_setup.h"
#include "errors.h"
#include "formats/banded_state_format.h"
#include "formats/rate_file_format.h"
#include "replay.h"
#include "report.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel simulate [--layout FILE] [--trace FILE]... [--device PROFILE] [--out DIR]\n"
    "                        [--frames all|changes|none] [--restart-gaps DURATION] [--selected] [--profile]\n"
    "                        [--estimator default|banded | --compare-estimators]\n"
    "\n"
    "Replays a battery log through the plug-in on a simulated clock, as the home screen would run it: the\n"
    "first paint, then a timer event whenever the period the plug-in armed has passed, and a paint for each\n"
    "InvalidatePlugin. Before every event the device's power status is set to what the log says then.\n"
    "\n"
    "  --layout FILE         a home-screen layout or the plug-in's node alone (default: the bundled example)\n"
    "  --trace FILE          a battery log; a folder stands for its files in name order; may be repeated\n"
    "                        (default: the bundled modelled log). Read as published: UPower's\n"
    "                        history-charge-*.dat, Android loggers' CSV, or CSV with or without a header,\n"
    "                        unix or ISO times, levels with or without '%'. Without a power-source column,\n"
    "                        external power is inferred while the level rises.\n"
    "  --out DIR             where to write (default: out/)\n"
    "  --frames MODE         PNG frames: all, changes (the default: only when the picture changed) or none\n"
    "  --restart-gaps D      a gap in the log longer than D (default 1h; 0 never) is the device switched off:\n"
    "                        the host saves the PersistBlock, releases the object, and on the next row brings\n"
    "                        up a new one (Initialize with the layout, then Load), so the rate file carries\n"
    "                        the learned rates as on a device\n"
    "  --selected            paint the plug-in as the selected item\n"
    "  --profile             print the run's time and the host's share beside the plug-in's OnEvent\n"
    "  --estimator E         replay with the layout's estimator attribute set to E: default (the learned\n"
    "                        rates) or banded, whatever the layout says\n"
    "  --compare-estimators  replay the log twice from the same device, with the learned rates and with the\n"
    "                        banded estimator, and show both beside the references at the same moments;\n"
    "                        the second replay's rows go to estimates-banded.csv\n"
    "\n"
    "Writes to DIR: estimates.csv (a row after every paint and every information request: time,\n"
    "elapsed seconds, percent, power source, the plug-in's estimate in seconds, the time text it drew,\n"
    "both learned rates), info-boxes.txt (the information box before each restart and at the end),\n"
    "frames/*.png and report.html (one self-contained page with charts). The device root is a fresh\n"
    "temporary folder, removed at the end; give --root DIR to keep the device (its rate file, registry).\n"
    "The host paints the plug-in's rectangle on a dark theme ground with light text (SetTextColor,\n"
    "SetBkMode TRANSPARENT), as a home-screen theme would, before each paint.\n"
    "\n";

// Returns the text unchanged once it is known to be valid. Empty is let through and means that no
// estimator was asked for, so the layout's own attribute decides.
std::string ParseEstimator(const std::string& text) {
  if (text.empty() || text == "default" || text == "banded") return text;
  throw UsageError("--estimator: '" + text + "' is not one of default, banded");
}

// The files the plug-in learns into, as they stood before a replay, so a second replay starts
// from the same device.
class LearnedFiles {
 public:
  // Reads both files whole into memory. The paths come from the simulated device's documents
  // folder, so the root must be chosen before an object is made, and the first replay must not
  // have started.
  LearnedFiles() {
    for (const std::u16string& name : {std::u16string(kRateFileName), std::u16string(kBandedStateFileName)}) {
      File f{simdev::HostPath(simdev::DocumentsFolder() + u"\\" + name), false, {}};
      // Binary mode here and in Restore keeps the bytes exact; text mode would translate line ends
      // on Windows.
      std::ifstream in(f.path, std::ios::binary);
      // A file that does not open counts as absent. An empty file does open, so it is recorded as
      // existing with no bytes and comes back as an empty file.
      f.existed = static_cast<bool>(in);
      if (f.existed) f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      files_.push_back(f);
    }
  }
  // Puts both files back as the constructor found them. It changes nothing in the object, so it
  // could be called again before a further replay.
  void Restore() const {
    for (const File& f : files_) {
      std::error_code ec;
      // The removal comes first for both cases. The error code overload keeps a file that was
      // never written from raising an exception.
      fs::remove(f.path, ec);
      // A file that was absent before must stay absent: left in place, it would start the second
      // replay with what the first one learned.
      if (!f.existed) continue;
      std::ofstream out(f.path, std::ios::binary | std::ios::trunc);
      out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
      if (!out) throw InputError(f.path, 0, "cannot restore the file before the second replay");
    }
  }

 private:
  struct File {
    std::string path;
    bool existed;
    std::string bytes;
  };
  std::vector<File> files_;
};

// An unknown mode is an error and not a silent default; the default, changes, is supplied by the
// caller.
FrameMode ParseFrames(const std::string& text) {
  if (text == "all") return FrameMode::All;
  if (text == "changes") return FrameMode::Changes;
  if (text == "none") return FrameMode::None;
  throw UsageError("--frames: '" + text + "' is not one of all, changes, none");
}

}  // namespace

int RunSimulate(int argc, char** argv) {
  auto commandStart = std::chrono::steady_clock::now();
  Args args({"--layout", "--trace", "--device", "--out", "--frames", "--restart-gaps", "--root", "--skin-dir",
             "--estimator"},
            {"--selected", "--profile", "--compare-estimators"});
  if (!args.Parse(argc, argv, 2)) {
    std::printf("%s%s", kHelp, kDeviceHelp);
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument '" + args.Positional()[0] + "'");
  ReplayOptions options;
  options.profile = SelectProfile(args.Get("--device"));
  options.outDir = args.Get("--out", "out");
  options.frames = ParseFrames(args.Get("--frames", "changes"));
  options.restartGap = ParseDuration("--restart-gaps", args.Get("--restart-gaps", "1h"));
  options.selected = args.Has("--selected");
  options.estimator = ParseEstimator(args.Get("--estimator"));
  const bool compare = args.Has("--compare-estimators");
  if (compare && !options.estimator.empty()) throw UsageError("--compare-estimators replays both estimators: give no --estimator");
  if (compare) options.estimator = "default";
  std::string layoutPath = args.Get("--layout", BundledFile("layout.xml"));
  std::vector<std::string> traces = args.GetAll("--trace");
  if (traces.empty()) traces.push_back(BundledFile("battery-log.csv"));

  std::error_code ec;
  fs::create_directories(options.outDir, ec);
  if (ec) throw InputError(options.outDir, 0, "cannot create the output folder: " + ec.message());

  BatteryLog log = ReadBatteryLog(traces);
  simdev::SetProfile(options.profile);
  std::unique_ptr<TempFolder> temp;
  bool ownRoot = ChooseRoot(args, "zendrel-device", &temp);
  LayoutFile layout(layoutPath);
  std::vector<PictureRef> pictures = StageLayoutPictures(args, layout, ownRoot, "simulate");

  const LearnedFiles before;
  ReplayResult result = Replay(layout, log, options);
  std::vector<const std::vector<ReplayRow>*> replays = {&result.rows};
  ReplayResult banded;
  if (compare) {
    before.Restore();
    ReplayOptions second = options;
    second.estimator = "banded";
    second.frames = FrameMode::None;
    banded = Replay(layout, log, second);
    replays.push_back(&banded.rows);
  }
  Accuracy accuracy = ComputeAccuracy(log, replays);
  ReportInput input;
  input.log = &log;
  input.replay = &result;
  input.accuracy = &accuracy;
  input.layoutPath = layoutPath;
  input.profileDescription = options.profile.description;
  input.restartGap = options.restartGap;
  std::string out = options.outDir;
  WriteEstimatesCsv(input, (fs::path(out) / "estimates.csv").string());
  if (compare) {
    ReportInput second = input;
    second.replay = &banded;
    WriteEstimatesCsv(second, (fs::path(out) / "estimates-banded.csv").string());
  }
  WriteInfoBoxes(input, (fs::path(out) / "info-boxes.txt").string());
  WriteReportHtml(input, out, (fs::path(out) / "report.html").string());
  std::fputs(SummaryText(input).c_str(), stdout);
  if (banded.textMismatches > 0)
    std::printf("  warning: in %d paint(s) of the banded replay the time text drawn does not match the estimate\n",
                banded.textMismatches);
  std::printf("Wrote %s\n", (fs::path(out) / "report.html").string().c_str());
  if (args.Has("--profile")) {
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - commandStart).count();
    double host = total - result.pluginSeconds;
    std::printf("profile: total %.3f s (replay loop %.3f s), plug-in OnEvent %.3f s over %llu events, "
                "host %.3f s = %.1f%% of the run (of which frames %.3f s for %zu written, %.3f s of it comparing)\n",
                total, result.replaySeconds, result.pluginSeconds,
                static_cast<unsigned long long>(result.paints + result.timers + result.infoBoxes.size()), host,
                total > 0 ? 100.0 * host / total : 0.0, result.frameSeconds, result.frameFiles.size(),
                result.frameCompareSeconds);
  }
  return 0;
}

}  // namespace zendrel
