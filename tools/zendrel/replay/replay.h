// The replay of a battery log through the plug-in on a simulated clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battery_log.h"
#include "device_control.h"
#include "common/layout_file.h"
#include "replay/replay_row.h"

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
  std::string estimatesPath;  // where the rows go as they are made (estimates.csv); empty: nowhere
  bool timed = true;          // time the plug-in's events (for a profile)
};

// A frame's file, relative to the output folder: "frames/frame-2026-03-02T070000Z.png".
struct FrameFile {
  char path[64];
};

struct InfoBox {
  int64_t time = 0;
  std::string text;
};

struct ReplayResult {
  Spool<ReplayRow> rows;               // what the accuracy and the report need of each row
  std::vector<int64_t> restarts;       // times at which a new object was brought up from the block
  std::vector<InfoBox> infoBoxes;
  Spool<FrameFile> frameFiles;         // each frame written, in order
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
