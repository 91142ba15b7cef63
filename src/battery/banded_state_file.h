// The banded estimator's learned values in their state file in the documents folder, beside the
// rate file. The byte image is written and read field by field, little-endian.
#pragma once

#include "battery/banded_estimator.h"

void EncodeBandedState(const BandedEstimator& b, BYTE image[kBandedStateSize]);
// False, with nothing changed, for an image of another version or holding a value no learning
// step can make (a factor outside 51..1280 or a shape below the taper on external power, a count
// above 100, a step time outside the learned range, a count and means that disagree).
bool DecodeBandedState(const BYTE image[kBandedStateSize], BandedEstimator& b);

// Both modes from the file; absent, short, longer, of another version or out of range: all zeros
// and every factor 1.0. The run is not touched. False when the file could not be opened or read,
// so what it holds is not known.
bool ReadBandedState(BandedEstimator& b);
// Written beside the file and moved into place, so a write that fails at any point leaves what
// was learned before; a successor left beside a missing file is moved in by the next read.
void WriteBandedState(const BandedEstimator& b);
