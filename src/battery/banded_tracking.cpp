#include "battery/banded_tracking.h"

#include "battery/banded_state_file.h"

bool UsesBandedEstimator(const PluginState& s) { return s.m_useBanded != 0; }

void StartBandedTracking(PluginState& s) {
  s.m_bandedStateRead = ReadBandedState(s.m_banded) ? 1 : 0;
  ResetBandedRun(s.m_banded);
}

void RefreshBandedTracking(PluginState& s) {
  if (!BandedRefresh(s.m_banded, s.m_currentPercent, s.m_acLineStatus != 0, s.m_refreshSeconds)) return;
  if (s.m_bandedStateRead) {
    WriteBandedState(s.m_banded);
    return;
  }
  // The file could not be read at the start, so what was learned since began from nothing:
  // written, it would replace a learned state. The file's state is taken instead once it reads.
  BandedEstimator stored;
  if (!ReadBandedState(stored)) return;
  for (unsigned mode = 0; mode < 2; ++mode) s.m_banded.learned[mode] = stored.learned[mode];
  s.m_bandedStateRead = 1;
}

void SetBandedEstimate(PluginState& s) {
  s.m_remainingSeconds = BandedRemainingSeconds(s.m_banded, s.m_currentPercent, s.m_acLineStatus != 0);
}
