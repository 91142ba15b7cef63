// CE's extended power status record, shared by every platform build: 56 bytes, as on the devices.
#pragma once

// The device's 32-bit layout: 56 bytes.
typedef struct _SYSTEM_POWER_STATUS_EX2 {
  // Four single bytes come first, so the DWORD after them starts at offset 4 without padding;
  // Reserved2 and its neighbours do the same at offset 12.
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  // This byte sits at offset 52, and DWORD alignment adds three bytes after it, which gives 56.
  BYTE BatteryChemistry;
} SYSTEM_POWER_STATUS_EX2, *PSYSTEM_POWER_STATUS_EX2;
// Stops the build if a field's width changes the size. Up to three bytes added after
// BatteryChemistry would still pass, since they only use up the tail padding.
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56, "the device's power record is 56 bytes");

#ifndef AC_LINE_OFFLINE
// The guards let a definition that is already present win.
#define AC_LINE_OFFLINE 0x00
#endif
#ifndef AC_LINE_ONLINE
#define AC_LINE_ONLINE 0x01
#endif
#ifndef AC_LINE_BACKUP_POWER
#define AC_LINE_BACKUP_POWER 0x02
#endif
#ifndef AC_LINE_UNKNOWN
#define AC_LINE_UNKNOWN 0xFF
#endif
#ifndef BATTERY_FLAG_HIGH
#define BATTERY_FLAG_HIGH 0x01
#endif
#ifndef BATTERY_FLAG_LOW
#define BATTERY_FLAG_LOW 0x02
#endif
#ifndef BATTERY_FLAG_CRITICAL
#define BATTERY_FLAG_CRITICAL 0x04
#endif
#ifndef BATTERY_FLAG_CHARGING
#define BATTERY_FLAG_CHARGING 0x08
#endif
#ifndef BATTERY_FLAG_NO_BATTERY
#define BATTERY_FLAG_NO_BATTERY 0x80
#endif
#ifndef BATTERY_FLAG_UNKNOWN
// Has the bits of every flag above set, so compare for equality before testing single bits: 0xFF &
// 0x08 also looks like charging.
#define BATTERY_FLAG_UNKNOWN 0xFF
#endif
#ifndef BATTERY_PERCENTAGE_UNKNOWN
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#endif
#ifndef BATTERY_LIFE_UNKNOWN
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFF
#endif
#ifndef BATTERY_CHEMISTRY_ALKALINE
#define BATTERY_CHEMISTRY_ALKALINE 0x01
#endif
#ifndef BATTERY_CHEMISTRY_NICD
#define BATTERY_CHEMISTRY_NICD 0x02
#endif
#ifndef BATTERY_CHEMISTRY_NIMH
// Chemistry codes are plain numbers, not bits: 0x03 is not 0x01 combined with 0x02.
#define BATTERY_CHEMISTRY_NIMH 0x03
#endif
#ifndef BATTERY_CHEMISTRY_LION
#define BATTERY_CHEMISTRY_LION 0x04
#endif
#ifndef BATTERY_CHEMISTRY_LIPOLY
#define BATTERY_CHEMISTRY_LIPOLY 0x05
#endif
#ifndef BATTERY_CHEMISTRY_UNKNOWN
#define BATTERY_CHEMISTRY_UNKNOWN 0xFF
#endif
