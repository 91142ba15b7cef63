#include "battery/rate_file.h"

#include "formats/little_endian.h"

namespace {

// The rate file and its successor; a folder that cannot be found skips the file.
bool RateFilePaths(WCHAR path[kRatePathCapacity], WCHAR pending[kRatePathCapacity]) {
  pending[0] = 0;
  return DocumentsFilePath(kRateFileName, path) && DocumentsFilePath(kRatePendingFileName, pending);
}

struct StoredRates {
  LONG charge;
  LONG discharge;
  bool exact;  // the file is exactly 8 bytes long
};

// Bytes a short file lacks stay 0.
bool ReadStoredRates(LPCWSTR path, LPCWSTR pending, DWORD disposition, StoredRates& stored) {
  HANDLE file = OpenDocumentForReading(path, pending, disposition);
  if (file == INVALID_HANDLE_VALUE) return false;
  BYTE bytes[kRateFileSize];
  for (unsigned i = 0; i < kRateFileSize; ++i) bytes[i] = 0;
  DWORD high = 0;
  stored.exact = GetFileSize(file, &high) == kRateFileSize && high == 0;
  DWORD read = 0;
  ReadFile(file, bytes, kRateFileSize, &read, nullptr);
  CloseHandle(file);
  stored.charge = (LONG)GetLittleEndian32(bytes + kRateFileChargeRate);
  stored.discharge = (LONG)GetLittleEndian32(bytes + kRateFileDischargeRate);
  return true;
}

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
  StoredRates stored;
  if (!ReadStoredRates(path, pending, OPEN_ALWAYS, stored)) return;
  chargeRate = stored.charge;
  dischargeRate = stored.discharge;
}

void WriteRates(LONG chargeRate, LONG dischargeRate) {
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  if (!RateFilePaths(path, pending)) return;
  StoredRates stored;
  if (ReadStoredRates(path, pending, OPEN_EXISTING, stored)) {
    // A rate of 0 was not learned by this object (its read may have failed): what the file
    // holds for it is kept rather than overwritten with nothing.
    if (chargeRate == 0) chargeRate = stored.charge;
    if (dischargeRate == 0) dischargeRate = stored.discharge;
    // Learning mostly confirms the rate it had: the flash is spared a rewrite of the same bytes.
    if (stored.exact && stored.charge == chargeRate && stored.discharge == dischargeRate) return;
  }
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, (DWORD)chargeRate);
  PutLittleEndian32(bytes + kRateFileDischargeRate, (DWORD)dischargeRate);
  ReplaceDocument(path, pending, bytes, kRateFileSize);
}
