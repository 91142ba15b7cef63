// GetSystemPowerStatusEx2 on the desktop: the main battery from GetSystemPowerStatus; the fields the
// desktop cannot tell (backup battery, voltage, current, temperature, chemistry) are 0 or unknown.
#include "platform.h"

extern "C" DWORD WINAPI GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD len, BOOL update) {
  if (status == nullptr) return 0;
  SYSTEM_POWER_STATUS desktop;
  if (!GetSystemPowerStatus(&desktop)) return 0;

  SYSTEM_POWER_STATUS_EX2 record;
  ZeroMemory(&record, sizeof(record));
  record.ACLineStatus = desktop.ACLineStatus;
  record.BatteryFlag = desktop.BatteryFlag;
  record.BatteryLifePercent = desktop.BatteryLifePercent;
  record.BatteryLifeTime = desktop.BatteryLifeTime;
  record.BatteryFullLifeTime = desktop.BatteryFullLifeTime;
  record.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
  record.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  record.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  record.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  record.BatteryChemistry = BATTERY_CHEMISTRY_UNKNOWN;

  // As on CE, a short buffer receives the leading bytes and the count says how many.
  const DWORD filled = len < sizeof(record) ? len : DWORD(sizeof(record));
  CopyMemory(status, &record, filled);
  return filled;
}
