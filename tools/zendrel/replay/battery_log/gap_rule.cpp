#include "gap_rule.h"

#include <cstdlib>

namespace zendrel {
namespace {

constexpr int64_t kQuietGap = 3600;
// A gap the device stays on through is replayed event by event; past a week that takes long
// enough that the user should hear why.
constexpr int64_t kLongOnGap = 7 * 86400;

// Rows repeating the level and state of the row before are the mark of a periodic logger.
bool WrittenOnChange(uint64_t rows, uint64_t repeats) {
  return repeats * 20 < rows - 1;  // under 5 %
}

std::string DaysText(int64_t seconds) {
  return std::to_string(seconds / 86400) + "d " + std::to_string(seconds % 86400 / 3600) + "h";
}

std::string GapText(int64_t seconds) {
  if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "h";
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + "m";
  return std::to_string(seconds) + "s";
}

}  // namespace

void MarkRestarts(BatteryLog* log, int64_t manualGap, bool upower, uint64_t repeats) {
  log->onChange = upower || WrittenOnChange(log->samples.Count(), repeats);
  LogSample before;
  bool any = false;
  LogSample longest;
  int64_t longestGap = 0;
  log->samples.Update([&](LogSample& s) {
    const int64_t gap = s.time - before.time;
    if (!any) s.offBefore = false;
    else if (manualGap >= 0) s.offBefore = manualGap > 0 && gap > manualGap;
    else if (log->onChange) s.offBefore = gap > kQuietGap && std::abs(s.percent - before.percent) >= 2;
    else s.offBefore = gap > kQuietGap;
    if (any && !s.offBefore && gap > longestGap) {
      longestGap = gap;
      longest = s;
    }
    before = s;
    any = true;
  });
  if (longestGap > kLongOnGap) {
    log->longGapNote = log->Where(longest) + ": the gap of " + DaysText(longestGap) +
                       " before this row is taken as the device staying on, so the replay sends every "
                       "timer event and paint through it; --restart-gaps DURATION takes gaps longer "
                       "than DURATION as the device switched off";
    log->notes.push_back(log->longGapNote);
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
