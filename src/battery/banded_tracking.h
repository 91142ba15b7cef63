// The banded estimator inside the plug-in: started with the tracking, refreshed after each timer
// step, and the source of the estimate, while the last Initialize's layout switches it on.
// The learned rates keep running beside it either way.
#pragma once

#include "battery/plugin_state.h"

bool UsesBandedEstimator(const PluginState& s);
// Reads the state file and begins a new run; everything learned before is kept.
void StartBandedTracking(PluginState& s);
// After the timer step: advances the run clock, learns from the level's move and rewrites the
// state file when a step was learned, provided the file was read since the start.
void RefreshBandedTracking(PluginState& s);
// m_remainingSeconds from the banded estimate; 0 (shown as "------") when there is none.
void SetBandedEstimate(PluginState& s);
