// The replay of a battery log through the plug-in on a simulated clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battery_log.h"
#include "device_control.h"
#include "layout_file.h"

namespace zendrel {

enum class FrameMode { All, Changes, None };

struct ReplayOptions {
  simdev::DeviceProfile profile;
  std::string outDir;
  FrameMode frames = FrameMode::Changes;
  bool selected = false;
  bool showProgress = true;
  // Replaces the layout's estimator attribute ("banded", or "default" for none); empty: as it is.
  std::string estimator;
};

// The levels ahead for which a banded plug-in is asked its estimate at every paint.
constexpr int kNextLevels = 10;

struct ReplayRow {
  int64_t time = 0;
  int64_t elapsed = 0;      // seconds since the log's first row
  int percent = 0;
  Source source = Source::Battery;
  bool pluginOnExternal = false;  // the power source the plug-in tracks (its ACLineStatus)
  int32_t estimate = 0;     // the plug-in's estimate in seconds
  std::string timeText;     // the time text it drew ("" when the layout shows none)
  int32_t chargeRate = 0, dischargeRate = 0;
  bool banded = false;            // the saved block says the banded estimator runs
  bool nextLevelsKnown = false;   // banded: whether it had an estimate for the next kNextLevels
  int32_t nextLevels = 0;         // banded: its seconds for them
  int boot = 0;               // which power-on of the device (a new object after each gap)
  int frame = -1;           // the frame that shows this paint (written now or earlier), or -1
  bool textMismatch = false;
  bool afterInformation = false;  // the row of an information request, not of a paint
};

struct InfoBox {
  int64_t time = 0;
  std::string text;
};

struct ReplayResult {
  std::vector<ReplayRow> rows;
  std::vector<int64_t> restarts;       // times at which a new object was brought up from the block
  std::vector<InfoBox> infoBoxes;
  std::vector<std::string> frameFiles; // relative to the output folder
  uint64_t repeatedFrames = 0;         // changed pictures that an earlier frame already showed
  uint64_t paints = 0, timers = 0;
  uint64_t deviceFilesWritten = 0;     // files the plug-in opened for writing on the device
  int textMismatches = 0;
  uint64_t raisedTimers = 0;           // timers armed shorter than the minimum, raised to it
  uint32_t shortestTimerAsked = 0;     // the shortest of those, in milliseconds
  std::string timeFormat;              // the style code the plug-in uses
  int refreshSeconds = 0;              // the period the plug-in arms, from its timer request
  double pluginSeconds = 0;            // inside OnEvent
  double deviceSeconds = 0;            // of which inside the device's calls
  double replaySeconds = 0;            // the whole replay loop
  double frameSeconds = 0;             // comparing, encoding and writing frames
  double frameCompareSeconds = 0;      // of which reading the picture back and comparing
  int width = 0, height = 0;
};

// Throws InputError on a failure of the module or of the output folder.
ReplayResult Replay(const LayoutFile& layout, const BatteryLog& log, const ReplayOptions& options);

}  // namespace zendrel
