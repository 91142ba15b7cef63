// Small battery logs from outside replayed through the plug-in and written up as the report, as
// zendrel simulate does: the log is read or refused with a reason (InputError), a log it reads is
// replayed, scored and reported without a fault, and the report names every row it replayed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "battery_log.h"
#include "common/errors.h"
#include "common/layout_file.h"
#include "host/device_setup.h"
#include "replay/accuracy.h"
#include "replay/replay.h"
#include "replay/report.h"
#include "spool.h"

namespace fs = std::filesystem;

namespace {

// A log longer than this, or of more rows, is left alone: a replay's events grow with its span.
constexpr int64_t kLongestSpan = 2 * 86400;
constexpr size_t kMostRows = 200;

struct Setup {
  std::unique_ptr<zendrel::TempFolder> root, work;
  std::unique_ptr<zendrel::LayoutFile> layout;
  simdev::DeviceProfile profile = simdev::KnownProfiles().front();
};

Setup& Once() {
  static Setup s = [] {
    Setup s;
    simdev::SetProfile(s.profile);
    // The tool loads and frees quorvane.dll for each object; held here, it stays mapped, as the
    // fuzzer's coverage counters in it must.
    LoadLibraryW(u"quorvane.dll");
    s.root = std::make_unique<zendrel::TempFolder>("zendrel-fuzz-device");
    s.work = std::make_unique<zendrel::TempFolder>("zendrel-fuzz-replay");
    zendrel::SetSpoolFolder(s.work->Path());
    // Both texts and a refresh of ten minutes: a two-day log is a few hundred events.
    const fs::path layout = fs::path(s.work->Path()) / "layout.xml";
    FILE* f = std::fopen(layout.c_str(), "w");
    std::fputs("<plugin refresh=\"600\" height=\"30\" format=\"JHM\"><percent x=\"2\" y=\"2\" font-size=\"12\"/>"
               "<time x=\"60\" y=\"2\" font-size=\"12\"/></plugin>\n", f);
    std::fclose(f);
    s.layout = std::make_unique<zendrel::LayoutFile>(layout.string());
    return s;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Setup& s = Once();
  static const char* const kNames[] = {"battery.csv", "history-charge-BAT0.dat", "log.txt"};
  const std::string name = kNames[(data[0] & 3) % 3];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    zendrel::BatteryLog log = zendrel::ReadBatteryLogBytes(name, bytes);
    if (log.last.time - log.first.time > kLongestSpan || log.samples.Count() > kMostRows) return 0;
    zendrel::UseRoot(s.root->Path(), true);
    const fs::path out = fs::path(s.work->Path()) / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    zendrel::ReplayOptions options;
    options.profile = s.profile;
    options.outDir = out.string();
    options.frames = data[0] & 4 ? zendrel::FrameMode::Changes : zendrel::FrameMode::None;
    options.selected = data[0] & 8;
    options.showProgress = false;
    options.timed = false;
    options.estimatesPath = (out / "estimates.csv").string();
    zendrel::ReplayResult result = zendrel::Replay(*s.layout, log, options);
    zendrel::Accuracy accuracy = zendrel::ComputeAccuracy(log, {&result.rows});
    zendrel::ReportInput input;
    input.log = &log;
    input.replay = &result;
    input.accuracy = &accuracy;
    input.layoutPath = s.layout->Path();
    input.profileDescription = s.profile.description;
    zendrel::WriteInfoBoxes(input, (out / "info-boxes.txt").string());
    zendrel::WriteReportHtml(input, out.string(), (out / "report.html").string());
    const std::string summary = zendrel::SummaryText(input);
    const std::string rows = "Replayed " + std::to_string(log.samples.Count()) + " rows";
    if (summary.compare(0, rows.size(), rows) != 0 || fs::file_size(out / "report.html") == 0) {
      std::fprintf(stderr, "the summary or the report lost the log: %s\n", summary.c_str());
      std::abort();
    }
  } catch (const zendrel::InputError&) {
    // A refused log, with its file, line and reason.
  }
  return 0;
}
