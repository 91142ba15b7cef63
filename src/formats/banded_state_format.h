// The banded estimator's state file, as the plug-in writes it into the documents folder beside the
// rate file: a version, then one record per mode (battery first, then external power), every
// integer little-endian. A file of another version or length is not read.
#pragma once

#include "platform.h"

static const WCHAR kBandedStateFileName[] = TEXT("ZendrelBanded.dat");
// A write puts the next image in this file beside it and then moves it into place.
static const WCHAR kBandedStatePendingFileName[] = TEXT("ZendrelBanded.new");

enum : unsigned {
  kBandedBandCount = 11,  // levels 0-9, 10-19, ..., 90-99, and 100 alone
  kBandedStateVersion = 1,

  kBandedStateVersionOffset = 0,  // uint32
  kBandedStateRecordsOffset = 4,  // the battery record, then the external-power record

  // Offsets inside a record.
  kBandedRecordSlow = 0,      // int32, seconds x 256; 0 = not learned
  kBandedRecordFast = 4,      // int32, seconds x 256; 0 on external power
  kBandedRecordCount = 8,     // uint8, steps learned, at most 100
  kBandedRecordFactors = 9,   // uint16 x 11, Q8 band factors, 51..1280
  kBandedRecordSize = 9 + 2 * kBandedBandCount,

  kBandedStateSize = kBandedStateRecordsOffset + 2 * kBandedRecordSize,
};
