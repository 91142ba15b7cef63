// The PersistBlock's tracking fields: Load takes them afresh from the rate file and a new sample,
// whatever the stream held.
#pragma once

#include "formats/persist_block_format.h"

inline bool IsTrackingByte(unsigned offset) {
  for (unsigned field : {kBlockChargeRate, kBlockDischargeRate, kBlockElapsedSeconds, kBlockReferencePercent})
    if (offset >= field && offset < field + 4) return true;
  return false;
}
