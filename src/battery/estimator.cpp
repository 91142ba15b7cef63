#include "battery/estimator.h"

#include "battery/rate_file.h"
#include "formats/remaining_time.h"

namespace {

// One step from the percentage, the way the charge is expected to move. On battery at 0 percent
// the reference stays at 0: one below would wrap to 4294967295, pass every unsigned comparison
// and average a learned discharge rate down to 0 with measurements of 0.
DWORD ReferenceFor(DWORD acLineStatus, DWORD percent) {
  if (acLineStatus == 0) return percent == 0 ? 0 : percent - 1;
  return percent + 1;
}

// Tracking that started or restarted at no percentage has the reference that reading gives.
bool TrackingWithoutPercentage(const PluginState& s) {
  return s.m_referencePercent == ReferenceFor(s.m_acLineStatus, kNoPercentage);
}

// A rate moves halfway towards the measurement; the sum is taken unsigned so a 0 bit comes in.
LONG AveragedRate(LONG rate, DWORD measured) {
  if (rate > 0) return (LONG)(((DWORD)rate + measured) >> 1);
  return (LONG)measured;
}

}  // namespace

void StartTracking(PluginState& s, bool adoptSource) {
  SYSTEM_POWER_STATUS_EX2 sample = {};
  GetSystemPowerStatusEx2(&sample, sizeof(sample), TRUE);
  s.m_chargeRate = 0;
  s.m_dischargeRate = 0;
  ReadRates(s.m_chargeRate, s.m_dischargeRate);
  if (adoptSource) s.m_acLineStatus = sample.ACLineStatus;
  s.m_elapsedSeconds = 0;
  s.m_referencePercent = ReferenceFor(s.m_acLineStatus, sample.BatteryLifePercent);
}

void RefreshStatus(PluginState& s) {
  GetSystemPowerStatusEx2(&s.m_powerStatus, sizeof(s.m_powerStatus), TRUE);
  const DWORD p = s.m_powerStatus.BatteryLifePercent;
  const DWORD a = s.m_powerStatus.ACLineStatus;
  s.m_currentPercent = p;

  // A reading of no percentage, or the first one after it, starts afresh as a change of source
  // does: a step measured across it would compare 255 with a real percentage.
  if (s.m_acLineStatus != a || (p == kNoPercentage) != TrackingWithoutPercentage(s)) {
    s.m_acLineStatus = a;
    s.m_elapsedSeconds = 0;
    s.m_referencePercent = ReferenceFor(a, p);
  }

  s.m_remainingSeconds = RemainingSeconds(s.m_acLineStatus, p, s.m_chargeRate, s.m_dischargeRate);

  // A count of 0 or less (a negative refresh period counts down) measures nothing.
  const bool counted = s.m_elapsedSeconds > 0;
  const DWORD elapsed = (DWORD)s.m_elapsedSeconds;
  if (p < s.m_referencePercent && counted && s.m_acLineStatus == 0) {
    const DWORD measured = elapsed / (s.m_referencePercent - p);
    s.m_dischargeRate = AveragedRate(s.m_dischargeRate, measured);
    WriteRates(s.m_chargeRate, s.m_dischargeRate);
    s.m_remainingSeconds = RemainingSeconds(s.m_acLineStatus, s.m_currentPercent, s.m_chargeRate, s.m_dischargeRate);
  } else if (p > s.m_referencePercent && s.m_powerStatus.BatteryFlag > 1 && counted &&
             s.m_acLineStatus != 0) {
    const DWORD measured = elapsed / (p - s.m_referencePercent);
    s.m_chargeRate = AveragedRate(s.m_chargeRate, measured);
    WriteRates(s.m_chargeRate, s.m_dischargeRate);
    s.m_remainingSeconds = RemainingSeconds(s.m_acLineStatus, s.m_currentPercent, s.m_chargeRate, s.m_dischargeRate);
  }
}

DWORD FullBatterySeconds(const PluginState& s) {
  if (s.m_currentPercent == 0) return 0;
  return ((DWORD)s.m_remainingSeconds / s.m_currentPercent) * 100u;
}
