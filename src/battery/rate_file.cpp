#include "battery/rate_file.h"

#include "formats/little_endian.h"

namespace {

static_assert(sizeof kRatePendingFileName / sizeof(WCHAR) <= kDocumentNameCapacity, "the name fits the path");
static_assert((unsigned)kRateFileSize <= (unsigned)kDocumentMaxSize, "the file fits the reader's buffer");

// The rate file and its successor; a folder that cannot be found skips the file.
bool RateFilePaths(WCHAR path[kRatePathCapacity], WCHAR pending[kRatePathCapacity]) {
  pending[0] = 0;
  return DocumentsFilePath(kRateFileName, path) && DocumentsFilePath(kRatePendingFileName, pending);
}

LONG RateAt(const BYTE* bytes, unsigned offset) { return (LONG)GetLittleEndian32(bytes + offset); }

}  // namespace

bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]) {
  return BuildDocumentsFilePath(folder, kRateFileName, path);
}

void ReadRates(LONG& chargeRate, LONG& dischargeRate) {
  chargeRate = 0;
  dischargeRate = 0;
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  if (!RateFilePaths(path, pending)) return;
  BYTE bytes[kRateFileSize];
  DWORD length = 0;
  if (ReadDocument(path, pending, bytes, kRateFileSize, &length, true) == kDocumentUnreadable) return;
  chargeRate = RateAt(bytes, kRateFileChargeRate);
  dischargeRate = RateAt(bytes, kRateFileDischargeRate);
}

void WriteRates(LONG chargeRate, LONG dischargeRate) {
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  if (!RateFilePaths(path, pending)) return;
  BYTE stored[kRateFileSize];
  DWORD length = 0;
  const DocumentRead found = ReadDocument(path, pending, stored, kRateFileSize, &length, false);
  if (found == kDocumentUnreadable) {
    // A rate of 0 was not learned by this object; written blind, it could wipe another's. The
    // rate stays in memory for the next learning step.
    if (chargeRate == 0 || dischargeRate == 0) return;
  } else {
    if (chargeRate == 0) chargeRate = RateAt(stored, kRateFileChargeRate);
    if (dischargeRate == 0) dischargeRate = RateAt(stored, kRateFileDischargeRate);
  }
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, (DWORD)chargeRate);
  PutLittleEndian32(bytes + kRateFileDischargeRate, (DWORD)dischargeRate);
  ReplaceDocument(path, pending, bytes, kRateFileSize, found == kDocumentInSuccessor);
}
