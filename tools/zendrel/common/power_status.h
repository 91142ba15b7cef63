// The power status the device reports for a row of a battery log.
#pragma once

#include "battery_log.h"
#include "platform.h"

namespace zendrel {

// ACLineStatus 1 on external power, 0 on battery. BatteryFlag as the device sets it: the charging
// bit while on external power below 100 percent, unless the log says it is not charging ("FULL",
// "NOT_CHARGING"); the level bits: high above 66, low below 33, critical below 5 (with low).
SYSTEM_POWER_STATUS_EX2 PowerStatusFor(const LogSample& sample);

}  // namespace zendrel
