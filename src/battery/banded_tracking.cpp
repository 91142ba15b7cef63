#include "battery/banded_tracking.h"

#include "battery/banded_state_file.h"

bool UsesBandedEstimator(const PluginState& s) { return s.m_useBanded != 0; }

void StartBandedTracking(PluginState& s) {
  ReadBandedState(s.m_banded);
  ResetBandedRun(s.m_banded);
}

void RefreshBandedTracking(PluginState& s) {
  if (BandedRefresh(s.m_banded, s.m_currentPercent, s.m_acLineStatus != 0, s.m_refreshSeconds))
    WriteBandedState(s.m_banded);
}

void SetBandedEstimate(PluginState& s) {
  s.m_remainingSeconds = BandedRemainingSeconds(s.m_banded, s.m_currentPercent, s.m_acLineStatus != 0);
}
