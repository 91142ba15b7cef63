#include "common/power_status.h"

namespace zendrel {

SYSTEM_POWER_STATUS_EX2 PowerStatusFor(const LogSample& sample) {
  SYSTEM_POWER_STATUS_EX2 s;
  std::memset(&s, 0, sizeof s);
  const bool external = sample.source == Source::External;
  const int p = sample.percent;
  s.ACLineStatus = external ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  BYTE flag = 0;
  if (p > 66) flag |= BATTERY_FLAG_HIGH;
  if (p < 33) flag |= BATTERY_FLAG_LOW;
  if (p < 5) flag |= BATTERY_FLAG_CRITICAL;
  // A full battery on external power is not charging whatever the log's word for it.
  bool charging = external && p < 100 && sample.charging != 0;
  if (charging) flag |= BATTERY_FLAG_CHARGING;
  s.BatteryFlag = flag;
  s.BatteryLifePercent = static_cast<BYTE>(p);
  s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
  s.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BatteryChemistry = 0x04;  // BATTERY_CHEMISTRY_LION
  return s;
}

}  // namespace zendrel
