// Reading and writing the rate file (its name and layout: formats/rate_file_format.h).
#pragma once

#include "battery/document_file.h"
#include "formats/rate_file_format.h"
#include "platform.h"

enum : unsigned { kRatePathCapacity = kDocumentPathCapacity };

// Builds "<folder>\<kRateFileName>" into path. Answers false, with path empty, when the folder is
// empty or the whole path would not fit kRatePathCapacity units; nothing is written past it.
bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]);

// What the plug-in last read from the rate file or wrote to it (not in the PersistBlock): a
// learning step that would write the same 8 bytes makes no file call at all. The plug-in alone
// writes the file, so this is what the file holds; a change made from outside is seen at the
// next start of tracking.
enum : BYTE {
  kRateFileUnknown = 0,  // never read or written, or the last attempt failed
  kRateFileOther = 1,    // it held `bytes` (zeros where it was short) but not exactly 8 bytes
  kRateFileExact = 2,    // it holds exactly `bytes`
};
struct RateFileCopy {
  BYTE bytes[kRateFileSize] = {};
  BYTE state = kRateFileUnknown;
};

// The module's one copy, which every object reads and writes through: two live objects share the
// file, and a copy of each one's own would miss what the other wrote (skipping a write the file
// needs, or keeping a stale rate of 0 over the other's learned one).
RateFileCopy& ModuleRateFileCopy();

// Both rates are 0 when the file cannot be opened or its path cannot be built; an absent file is
// created empty. Bytes missing from a short file read as 0, low-order bytes first. `copy` becomes
// what was read, or unknown.
void ReadRates(LONG& chargeRate, LONG& dischargeRate, RateFileCopy& copy);
// Writes the 8 bytes beside the file and moves them into place, so a write that fails at any
// point leaves the stored rates; a rate given as 0 keeps what the file holds for it (read from
// the file only when `copy` does not know it). Makes no file call when `copy` says the file holds
// exactly these 8 bytes; does nothing when the file cannot be written or its path cannot be built.
void WriteRates(LONG chargeRate, LONG dischargeRate, RateFileCopy& copy);
