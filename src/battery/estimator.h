// The battery estimator: learns seconds per percent from the power samples, separately for
// charging and discharging, and estimates the time left. All arithmetic is 32-bit: products wrap,
// divisions discard the remainder, percentages are compared with the reference unsigned.
#pragma once

#include "battery/plugin_state.h"

// Starts tracking from a fresh sample: rates from the rate file, elapsed count 0, a new reference.
// With adoptSource false the power source restored from a PersistBlock stays in force.
void StartTracking(PluginState& s, bool adoptSource);
// Samples the power status, restarts on a change of power source, learns a rate once the
// percentage has passed the reference (rewriting the rate file) and sets the estimate.
void RefreshStatus(PluginState& s);
// The estimate scaled to a full charge; 0 at 0 percent, where there is nothing to scale.
DWORD FullBatterySeconds(const PluginState& s);
