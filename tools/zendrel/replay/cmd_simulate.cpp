#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "replay/accuracy.h"
#include "host/cli.h"
#include "host/commands.h"
#include "host/device_setup.h"
#include "common/errors.h"
#include "common/interrupt.h"
#include "skin/layout_lint.h"
#include "common/output_folder.h"
#include "common/printable.h"
#include "replay/replay.h"
#include "replay/report.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel simulate [--layout FILE] [--trace FILE]... [--out DIR]\n"
    "         [--device PROFILE] [--frames all|changes|none] [--restart-gaps D]\n"
    "         [--format upower|csv] [--columns LIST] [--timezone ZONE]\n"
    "         [--selected] [--profile] [--force]\n"
    "         [--estimator default|banded | --compare-estimators]\n"
    "\n"
    "Replays a battery log through the plug-in on a simulated clock, as the home\n"
    "screen would run it: the first paint, then a timer event whenever the period\n"
    "the plug-in armed has passed, and a paint for each InvalidatePlugin. Before\n"
    "every event the device's power status is set to what the log says then.\n"
    "\n"
    "  --layout FILE     a home-screen layout or the plug-in's node alone\n"
    "                    (default: the bundled example)\n"
    "  --trace FILE      a battery log; a folder stands for its files in name\n"
    "                    order; may be repeated (default: the bundled log)\n"
    "  --out DIR         where to write (default: out/)\n"
    "  --frames MODE     PNG frames: all, changes (the default) or none\n"
    "  --restart-gaps D  every gap longer than D (90s, 15m, 1h, 2d; 0 never) is\n"
    "                    the device switched off. Without it the rule follows\n"
    "                    the log: a log written at a period restarts across a\n"
    "                    gap over 1h; a log written on change (UPower) only\n"
    "                    where the level moved by 2 or more across the gap\n"
    "  --format F        upower: UPower history files (a name of no kind is a\n"
    "                    charge history); csv: delimited text (default: detect)\n"
    "  --columns LIST    the columns by header name or number from 1, as\n"
    "                    time=...,level=...[,state=...|none][,date=...]\n"
    "  --timezone ZONE   the IANA zone (Europe/Berlin) of times written without\n"
    "                    an offset (default: UTC); the outputs show their times\n"
    "                    in the log's own offsets, else in this zone\n"
    "  --selected        paint the plug-in as the selected item\n"
    "  --force           go on with a layout that lint finds an error in\n"
    "  --profile         print the run's time and the host's share\n"
    "  --estimator E     replay with the layout's estimator attribute set to E:\n"
    "                    default (the learned rates) or banded, whatever the\n"
    "                    layout says\n"
    "  --compare-estimators\n"
    "                    replay the log twice from the same device, with the\n"
    "                    learned rates and with the banded estimator, and show\n"
    "                    both beside the references at the same moments; the\n"
    "                    second replay's rows go to estimates-banded.csv\n"
    "\n"
    "Logs are read as published: UPower's history-charge-*.dat (its rate and\n"
    "time histories are shown beside the level, never taken for it), Android\n"
    "loggers' CSV, and files separated by ',', ';' or tabs, with or without a\n"
    "header, in UTF-8 or UTF-16; times in unix seconds or milliseconds, ISO\n"
    "(2026-01-31 08:05:37+01:00) or day-first (31.01.2026 08:05:37), also as\n"
    "separate date and time columns; levels with or without '%', with a\n"
    "decimal point or comma. Without a power-source column, external power is\n"
    "inferred while the level rises.\n"
    "\n"
    "A restart saves the PersistBlock, releases the object and brings up a new\n"
    "one at the next row (Initialize, then Load), so the rate file carries the\n"
    "learned rates as on a device.\n"
    "\n"
    "Writes to DIR: estimates.csv (a row after every paint and information\n"
    "request: time (ISO 8601 with its offset), elapsed seconds, percent, power\n"
    "source, the estimate in seconds, the time text drawn, both learned rates),\n"
    "info-boxes.txt (the information box before each restart and at the end),\n"
    "frames/*.png and report.html (one self-contained page: the accuracy, the\n"
    "periods of charging and discharging, each day's use, and charts that zoom\n"
    "into a dragged range and show the values under the pointer). The\n"
    "device root is a fresh temporary folder, removed at the end; --root DIR\n"
    "keeps the device. The host paints the plug-in's rectangle on a dark theme\n"
    "ground with light text, as a home-screen theme would, before each paint.\n"
    "\n";

std::string ParseEstimator(const std::string& text) {
  if (text.empty() || text == "default" || text == "banded") return text;
  throw UsageError("--estimator: '" + text + "' is not one of default, banded");
}

FrameMode ParseFrames(const std::string& text) {
  if (text == "all") return FrameMode::All;
  if (text == "changes") return FrameMode::Changes;
  if (text == "none") return FrameMode::None;
  throw UsageError("--frames: '" + text + "' is not one of all, changes, none");
}

ReplayOptions ReadReplayOptions(const Args& args) {
  ReplayOptions options;
  options.profile = SelectProfile(args.Get("--device"));
  options.outDir = args.Get("--out", "out");
  options.frames = ParseFrames(args.Get("--frames", "changes"));
  options.selected = args.Has("--selected");
  options.timed = args.Has("--profile");
  options.estimator = ParseEstimator(args.Get("--estimator"));
  if (args.Has("--compare-estimators")) {
    if (!options.estimator.empty())
      throw UsageError("--compare-estimators replays both estimators: give no --estimator");
    options.estimator = "default";
  }
  return options;
}

LogReadOptions ReadLogOptions(const Args& args) {
  LogReadOptions reading;
  reading.format = args.Get("--format");
  if (!reading.format.empty() && reading.format != "upower" && reading.format != "csv")
    throw UsageError("--format: '" + reading.format + "' is not one of upower, csv");
  if (args.Has("--columns")) reading.columns = ParseColumnsOption(args.Get("--columns"));
  reading.timezone = args.Get("--timezone");
  if (args.Has("--restart-gaps")) reading.restartGap = ParseDuration("--restart-gaps", args.Get("--restart-gaps"));
  return reading;
}

BatteryLog ReadTraces(const Args& args, const LogReadOptions& reading) {
  std::vector<std::string> traces = args.GetAll("--trace");
  if (traces.empty()) traces.push_back(BundledFile("battery-log.csv"));
  BatteryLog log = ReadBatteryLog(traces, reading);
  if (!log.longGapNote.empty() && CurrentVerbosity() != Verbosity::Quiet)
    std::fprintf(stderr, "simulate: note: %s\n", Printable(log.longGapNote).c_str());
  return log;
}

// The replay with the layout's estimator and, when asked, one with the banded estimator from the same
// device: that one runs first, on a scratch copy of the root, so the root keeps what the first learned.
struct Replays {
  ReplayResult learned, banded;
  bool compared = false;
};

void ReplayBoth(const LayoutFile& layout, const BatteryLog& log, const ReplayOptions& options, bool compare,
                Replays* replays) {
  if (compare) {
    ScratchRoot sameDevice;
    ReplayOptions second = options;
    second.estimator = "banded";
    second.frames = FrameMode::None;
    second.estimatesPath = (fs::path(options.outDir) / "estimates-banded.csv").string();
    replays->banded = Replay(layout, log, second);
    replays->compared = true;
  }
  replays->learned = Replay(layout, log, options);
}

void PrintOutcome(const ReportInput& input, const Replays& replays, const BatteryLog& log,
                  const OutputFolder& output, const std::string& replaced) {
  const bool quiet = CurrentVerbosity() == Verbosity::Quiet;
  // The summary quotes the log's names and header: printed as text, never as terminal commands.
  if (!quiet) std::fputs(Printable(SummaryText(input)).c_str(), stdout);
  if (CurrentVerbosity() == Verbosity::Verbose) std::fputs(Printable(RestartsText(log)).c_str(), stdout);
  if (replays.banded.textMismatches > 0)
    std::printf("  warning: in %d paint(s) of the banded replay the time text drawn does not match the estimate\n",
                replays.banded.textMismatches);
  if (!replaced.empty() && !quiet) std::printf("%s\n", Printable(replaced).c_str());
  if (!quiet) std::printf("Wrote %s\n", Printable((fs::path(output.Dir()) / "report.html").string()).c_str());
}

void PrintProfile(std::chrono::steady_clock::time_point commandStart, const ReplayResult& result) {
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - commandStart).count();
  double host = total - result.pluginSeconds;
  std::printf("profile: total %.3f s (replay loop %.3f s), plug-in OnEvent %.3f s over %llu events (%llu paints, "
              "%llu files written on the device; the plug-in's own code %.3f s, the device's calls %.3f s), "
              "host %.3f s = %.1f%% of the run (of which frames %.3f s for %zu written, %.3f s of it comparing; "
              "%llu repeated an earlier frame)\n",
              total, result.replaySeconds, result.pluginSeconds,
              static_cast<unsigned long long>(result.paints + result.timers + result.infoBoxes.size()),
              static_cast<unsigned long long>(result.paints),
              static_cast<unsigned long long>(result.deviceFilesWritten),
              result.pluginSeconds - result.deviceSeconds, result.deviceSeconds, host,
              total > 0 ? 100.0 * host / total : 0.0, result.frameSeconds, static_cast<size_t>(result.frameFiles.Count()),
              result.frameCompareSeconds, static_cast<unsigned long long>(result.repeatedFrames));
}

}  // namespace

int RunSimulate(int argc, char** argv) {
  auto commandStart = std::chrono::steady_clock::now();
  Args args({"--layout", "--trace", "--device", "--out", "--frames", "--restart-gaps", "--root", "--skin-dir",
             "--format", "--columns", "--timezone", "--estimator"},
            {"--selected", "--profile", "--compare-estimators", "--force"});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(std::string(kHelp) + DeviceHelp());
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument '" + args.Positional()[0] + "'");
  CatchInterrupts();
  ReplayOptions options = ReadReplayOptions(args);
  const std::string layoutPath = args.Get("--layout", BundledFile("layout.xml"));

  OutputFolder output(options.outDir);
  options.outDir = output.Staging();
  // What a long log makes row by row is spooled beside the outputs, on their disk.
  SetSpoolFolder(output.Staging());
  const BatteryLog log = ReadTraces(args, ReadLogOptions(args));

  simdev::SetProfile(options.profile);
  std::unique_ptr<TempFolder> temp;
  bool ownRoot = ChooseRoot(args, "zendrel-device", &temp);
  LayoutFile layout(layoutPath);
  std::vector<PictureRef> pictures = StageLayoutPictures(args, layout, ownRoot, "simulate");
  RefuseLayoutErrors(args, layout, options.profile, ownRoot);

  options.estimatesPath = (fs::path(options.outDir) / "estimates.csv").string();
  Replays replays;
  ReplayBoth(layout, log, options, args.Has("--compare-estimators"), &replays);
  std::vector<const Spool<ReplayRow>*> rows = {&replays.learned.rows};
  if (replays.compared) rows.push_back(&replays.banded.rows);
  Accuracy accuracy = ComputeAccuracy(log, rows);
  ReportInput input;
  input.log = &log;
  input.replay = &replays.learned;
  input.accuracy = &accuracy;
  input.layoutPath = layoutPath;
  input.profileDescription = options.profile.description;
  const std::string out = output.Staging();
  WriteInfoBoxes(input, (fs::path(out) / "info-boxes.txt").string());
  WriteReportHtml(input, out, (fs::path(out) / "report.html").string());
  const std::string replaced = output.Commit();
  PrintOutcome(input, replays, log, output, replaced);
  if (args.Has("--profile")) PrintProfile(commandStart, replays.learned);
  return 0;
}

}  // namespace zendrel
