// What a replay leaves in its output folder beside estimates.csv (written by the replay itself):
// info-boxes.txt and report.html, and the short summary printed at the end.
#pragma once

#include <string>

#include "replay/accuracy.h"
#include "battery_log.h"
#include "replay/replay.h"

namespace zendrel {

struct ReportInput {
  const BatteryLog* log = nullptr;
  const ReplayResult* replay = nullptr;
  const Accuracy* accuracy = nullptr;
  std::string layoutPath;
  std::string profileDescription;
};

void WriteInfoBoxes(const ReportInput& in, const std::string& path);
void WriteReportHtml(const ReportInput& in, const std::string& outDir, const std::string& path);
std::string SummaryText(const ReportInput& in);
// Each gap taken for the device switched off: when, how long, the level on either side.
std::string RestartsText(const BatteryLog& log);
// Notes about the log worth a reader's attention: formats, inferred sources, repaired rows.
std::vector<std::string> LogNotes(const BatteryLog& log);
std::string Percent(double fraction);
std::string Base64(const std::string& bytes);

}  // namespace zendrel
