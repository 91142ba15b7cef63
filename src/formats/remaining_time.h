// The time left that the plug-in shows for its state: the percent times the discharge rate on
// battery, the percent still to gain times the charge rate on external power. Hosts that report
// the estimate from a saved PersistBlock compute it with this one formula.
#pragma once

#include "platform.h"

// The percentage a device reports when it has none.
static const DWORD kNoPercentage = 255;

// Products wrap as the device's 32-bit arithmetic does; done unsigned to keep C++ defined.
// Without a percentage there is no estimate (0, shown as unknown).
inline LONG RemainingSeconds(DWORD acLineStatus, DWORD percent, LONG chargeRate, LONG dischargeRate) {
  if (percent == kNoPercentage) return 0;
  if (acLineStatus == 0) return (LONG)(percent * (DWORD)dischargeRate);
  return (LONG)((100u - percent) * (DWORD)chargeRate);
}
