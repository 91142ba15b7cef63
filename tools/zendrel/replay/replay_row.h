// What a replay keeps of the plug-in's state after each event: what the accuracy and the report's
// charts need. Its text and the rest go to estimates.csv as the row is made.
#pragma once

#include <cstdint>

#include "battery_log.h"

namespace zendrel {

// The levels ahead for which a banded plug-in is asked its estimate at every paint.
constexpr int kNextLevels = 10;

struct ReplayRow {
  int64_t time = 0;
  int32_t estimate = 0;     // the plug-in's estimate in seconds
  int32_t chargeRate = 0, dischargeRate = 0;
  int32_t nextLevels = 0;   // banded: its seconds for the next kNextLevels
  int32_t boot = 0;         // which power-on of the device (a new object after each gap)
  int32_t frame = -1;       // the frame that shows this paint (written now or earlier), or -1
  int16_t percent = 0;
  Source source = Source::Battery;
  bool banded = false;            // the saved block says the banded estimator runs
  bool nextLevelsKnown = false;   // banded: whether it had an estimate for the next kNextLevels
  bool afterInformation = false;  // the row of an information request, not of a paint
};

}  // namespace zendrel
