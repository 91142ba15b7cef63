// One line for each target a benchmark checks, in the same words everywhere, so that a run of
// every benchmark can be read, or searched, for its targets:
//   target: <what>: <measured> against <baseline> = <ratio> (<rule>): met
#pragma once

#include <cstdio>

namespace target_line {

// A ratio that must stay at or below `most` (a cost against its floor).
inline bool AtMost(const char* what, double measured, double baseline, const char* units, double most) {
  const double ratio = baseline > 0 ? measured / baseline : 0;
  const bool met = baseline > 0 && measured > 0 && ratio <= most;
  std::printf("target: %s: %.2f %s against %.2f %s = %.2f (at most %.2f): %s\n", what, measured, units, baseline,
              units, ratio, most, met ? "met" : "not met");
  std::fflush(stdout);
  return met;
}

// A ratio that must reach `least` (a speed against its baseline's speed).
inline bool AtLeast(const char* what, double ratio, const char* detail, double least) {
  const bool met = ratio >= least;
  std::printf("target: %s: %s = %.2f (at least %.2f): %s\n", what, detail, ratio, least, met ? "met" : "not met");
  std::fflush(stdout);
  return met;
}

}  // namespace target_line
