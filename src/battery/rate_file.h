// Reading and writing the rate file (its name and layout: formats/rate_file_format.h).
#pragma once

#include "battery/document_file.h"
#include "formats/rate_file_format.h"
#include "platform.h"

enum : unsigned { kRatePathCapacity = kDocumentPathCapacity };

// Builds "<folder>\<kRateFileName>" into path. Answers false, with path empty, when the folder is
// empty or the whole path would not fit kRatePathCapacity units; nothing is written past it.
bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]);

// Both rates are 0 when the file cannot be opened or its path cannot be built; an absent file is
// created empty. Bytes missing from a short file read as 0, low-order bytes first.
void ReadRates(LONG& chargeRate, LONG& dischargeRate);
// Writes the 8 bytes beside the file and moves them into place, so a write that fails at any
// point leaves the stored rates; a rate given as 0 keeps what the file holds for it. Does nothing
// when the file cannot be written or its path cannot be built, or when it already holds exactly
// these 8 bytes.
void WriteRates(LONG chargeRate, LONG dischargeRate);
