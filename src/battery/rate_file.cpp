#include "battery/rate_file.h"

#include "formats/little_endian.h"

namespace {

// The rate file and its successor; a folder that cannot be found skips the file.
bool RateFilePaths(WCHAR path[kRatePathCapacity], WCHAR pending[kRatePathCapacity]) {
  pending[0] = 0;
  return DocumentsFilePath(kRateFileName, path) && DocumentsFilePath(kRatePendingFileName, pending);
}

// Fills `copy` from the file; bytes a short file lacks stay 0. False when the file cannot be
// opened; a file opened whose size or bytes could not be read leaves `copy` unknown, its rates
// being what was read.
bool ReadCopy(LPCWSTR path, LPCWSTR pending, DWORD disposition, RateFileCopy& copy) {
  copy.state = kRateFileUnknown;
  for (unsigned i = 0; i < kRateFileSize; ++i) copy.bytes[i] = 0;
  HANDLE file = OpenDocumentForReading(path, pending, disposition);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  DWORD read = 0;
  const BOOL readOk = ReadFile(file, copy.bytes, kRateFileSize, &read, nullptr);
  CloseHandle(file);
  const DWORD expected = high != 0 || size > kRateFileSize ? (DWORD)kRateFileSize : size;
  if (size == INVALID_FILE_SIZE || !readOk || read != expected) return true;
  copy.state = high == 0 && size == kRateFileSize ? kRateFileExact : kRateFileOther;
  return true;
}

LONG RateAt(const RateFileCopy& copy, unsigned offset) { return (LONG)GetLittleEndian32(copy.bytes + offset); }

bool SameBytes(const BYTE* a, const BYTE* b) {
  for (unsigned i = 0; i < kRateFileSize; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

RateFileCopy& ModuleRateFileCopy() {
  static RateFileCopy copy;
  return copy;
}

bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]) {
  return BuildDocumentsFilePath(folder, kRateFileName, path);
}

void ReadRates(LONG& chargeRate, LONG& dischargeRate, RateFileCopy& copy) {
  chargeRate = 0;
  dischargeRate = 0;
  copy = RateFileCopy();
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  if (!RateFilePaths(path, pending)) return;
  if (!ReadCopy(path, pending, OPEN_ALWAYS, copy)) return;
  chargeRate = RateAt(copy, kRateFileChargeRate);
  dischargeRate = RateAt(copy, kRateFileDischargeRate);
}

void WriteRates(LONG chargeRate, LONG dischargeRate, RateFileCopy& copy) {
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  bool havePaths = false;
  // The file is read only when what it holds is not known: at the first learning step after a
  // start whose read failed, or after a write that failed.
  bool read = copy.state != kRateFileUnknown;
  if (!read) {
    if (!RateFilePaths(path, pending)) return;
    havePaths = true;
    read = ReadCopy(path, pending, OPEN_EXISTING, copy);
  }
  if (read) {
    // A rate of 0 was not learned by this object (its read may have failed): what the file
    // holds for it is kept rather than overwritten with nothing.
    if (chargeRate == 0) chargeRate = RateAt(copy, kRateFileChargeRate);
    if (dischargeRate == 0) dischargeRate = RateAt(copy, kRateFileDischargeRate);
  }
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, (DWORD)chargeRate);
  PutLittleEndian32(bytes + kRateFileDischargeRate, (DWORD)dischargeRate);
  // Learning mostly confirms the rate it had: the flash is spared a rewrite of the same bytes.
  if (copy.state == kRateFileExact && SameBytes(copy.bytes, bytes)) return;
  if (!havePaths && !RateFilePaths(path, pending)) return;
  copy.state = kRateFileUnknown;
  if (!ReplaceDocument(path, pending, bytes, kRateFileSize)) return;
  for (unsigned i = 0; i < kRateFileSize; ++i) copy.bytes[i] = bytes[i];
  copy.state = kRateFileExact;
}
