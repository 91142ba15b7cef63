// Which gaps in a log are the device switched off.
#pragma once

#include <cstdint>

#include "battery_log.h"

namespace zendrel {

// A log written at a period goes quiet only when the device (or its logger) is off, so a gap
// longer than an hour is a restart. A log written on change is quiet through every plateau (a
// night full on the charger), so there a gap is a restart only when the level moved by two or
// more across it: the logger would have written the steps between. A manual gap (>= 0; 0 never)
// takes every gap longer than it. Sets each sample's offBefore, and the log's onChange and
// restartRule; repeats is the number of rows that repeat the level and state of the row before.
void MarkRestarts(BatteryLog* log, int64_t manualGap, bool upower, uint64_t repeats);

}  // namespace zendrel
