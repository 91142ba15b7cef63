#include "gap_rule.h"

#include <cstdlib>

namespace zendrel {
namespace {

constexpr int64_t kQuietGap = 3600;

// Rows repeating the level and state of the row before are the mark of a periodic logger.
bool WrittenOnChange(const std::vector<LogSample>& v) {
  size_t repeats = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i].percent == v[i - 1].percent && v[i].source == v[i - 1].source && v[i].charging == v[i - 1].charging)
      ++repeats;
  return repeats * 20 < v.size() - 1;  // under 5 %
}

// Uses the largest unit that divides evenly: 7200 reads 2h, 5400 reads 90m and 90 reads 90s.
std::string GapText(int64_t seconds) {
  if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "h";
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + "m";
  return std::to_string(seconds) + "s";
}

}  // namespace

void MarkRestarts(BatteryLog* log, int64_t manualGap, bool upower) {
  std::vector<LogSample>& v = log->samples;
  log->onChange = upower || WrittenOnChange(v);
  for (size_t i = 1; i < v.size(); ++i) {
    int64_t gap = v[i].time - v[i - 1].time;
    bool off;
    if (manualGap >= 0) off = manualGap > 0 && gap > manualGap;
    else if (log->onChange) off = gap > kQuietGap && std::abs(v[i].percent - v[i - 1].percent) >= 2;
    else off = gap > kQuietGap;
    v[i].offBefore = off;
  }
  if (manualGap == 0) {
    log->restartRule = "no gap is a restart (--restart-gaps 0)";
  } else if (manualGap > 0) {
    log->restartRule = "every gap longer than " + GapText(manualGap) + " is the device switched off (--restart-gaps)";
  } else if (log->onChange) {
    log->restartRule = std::string("rows are written on change") + (upower ? " (UPower)" : "") +
                       ", so a gap longer than 1h is the device switched off only where the level moved by 2 "
                       "or more across it; through a plateau the device was on";
  } else {
    log->restartRule = "rows are written at a period, so every gap longer than 1h is the device switched off";
  }
}

}  // namespace zendrel
