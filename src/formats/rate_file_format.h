// The rate file: the two learned rates in the documents folder, so a new object has an estimate
// at once. Each is a signed 32-bit little-endian integer, charge rate first.
#pragma once

#include "formats/little_endian.h"
#include "platform.h"

// The file's name inside the documents folder.
static const WCHAR kRateFileName[] = TEXT("Zendrel.dat");
// A write puts the next 8 bytes in this file beside it and then moves it into place.
static const WCHAR kRatePendingFileName[] = TEXT("Zendrel.new");

enum : unsigned {
  kRateFileChargeRate = 0,
  kRateFileDischargeRate = 4,
  kRateFileSize = 8,
};
