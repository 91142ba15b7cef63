// Reading and writing the rate file (its name and layout: formats/rate_file_format.h). Nothing of
// it is kept between calls: every read and every write goes to the file as it is then.
#pragma once

#include "battery/document_file.h"
#include "formats/rate_file_format.h"
#include "platform.h"

enum : unsigned { kRatePathCapacity = kDocumentPathCapacity };

// Builds "<folder>\<kRateFileName>" into path. Answers false, with path empty, when the folder is
// empty or the whole path would not fit kRatePathCapacity units; nothing is written past it.
bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]);

// Both rates are 0 when the file cannot be opened or read or its path cannot be built; an absent
// file is created empty. Bytes missing from a short file read as 0, low-order bytes first.
void ReadRates(LONG& chargeRate, LONG& dischargeRate);
// Reads the file's 8 bytes, then writes the rates beside it and moves them into place. A rate
// given as 0 (not learned by this object) keeps what the file holds for it at this moment; when
// that read fails and a rate is 0, nothing is written. Does nothing when the file cannot be
// written or its path cannot be built.
void WriteRates(LONG chargeRate, LONG dischargeRate);
