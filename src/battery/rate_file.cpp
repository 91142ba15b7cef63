#include "battery/rate_file.h"

#include "formats/little_endian.h"

namespace {

bool BuildPath(LPCWSTR folder, LPCWSTR name, WCHAR path[kRatePathCapacity]) {
  path[0] = 0;
  if (folder == nullptr || folder[0] == 0) return false;
  if (FAILED(StringCchCopyW(path, kRatePathCapacity, folder)) ||
      FAILED(StringCchCatW(path, kRatePathCapacity, TEXT("\\"))) ||
      FAILED(StringCchCatW(path, kRatePathCapacity, name))) {
    path[0] = 0;
    return false;
  }
  return true;
}

// The rate file and its successor in the documents folder as the platform reports it; a folder
// that cannot be found skips the file.
bool RateFilePaths(WCHAR path[kRatePathCapacity], WCHAR pending[kRatePathCapacity]) {
  WCHAR folder[MAX_PATH];
  folder[0] = 0;
  pending[0] = 0;
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PERSONAL, FALSE)) {
    path[0] = 0;
    return false;
  }
  folder[MAX_PATH - 1] = 0;
  return BuildPath(folder, kRateFileName, path) && BuildPath(folder, kRatePendingFileName, pending);
}

// Opens the rate file to read it. The file is missing only while a write moves its successor
// into place (the device's move never replaces a file): a successor standing beside it is moved
// in first, so a write interrupted there loses nothing.
HANDLE OpenForReading(LPCWSTR path, LPCWSTR pending, DWORD disposition) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
  MoveFileW(pending, path);
  return CreateFileW(path, GENERIC_READ, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Bytes a short file lacks stay 0.
bool ReadStoredRates(LPCWSTR path, LPCWSTR pending, DWORD disposition, LONG& chargeRate, LONG& dischargeRate) {
  HANDLE file = OpenForReading(path, pending, disposition);
  if (file == INVALID_HANDLE_VALUE) return false;
  BYTE bytes[kRateFileSize];
  for (unsigned i = 0; i < kRateFileSize; ++i) bytes[i] = 0;
  DWORD read = 0;
  ReadFile(file, bytes, kRateFileSize, &read, nullptr);
  CloseHandle(file);
  chargeRate = (LONG)GetLittleEndian32(bytes + kRateFileChargeRate);
  dischargeRate = (LONG)GetLittleEndian32(bytes + kRateFileDischargeRate);
  return true;
}

// The whole successor, closed, or nothing: a short one is removed.
bool WritePending(LPCWSTR pending, LONG chargeRate, LONG dischargeRate) {
  HANDLE file = CreateFileW(pending, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, (DWORD)chargeRate);
  PutLittleEndian32(bytes + kRateFileDischargeRate, (DWORD)dischargeRate);
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, kRateFileSize, &written, nullptr) && written == kRateFileSize;
  if (CloseHandle(file) && whole) return true;
  DeleteFileW(pending);
  return false;
}

}  // namespace

bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]) { return BuildPath(folder, kRateFileName, path); }

void ReadRates(LONG& chargeRate, LONG& dischargeRate) {
  chargeRate = 0;
  dischargeRate = 0;
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  if (!RateFilePaths(path, pending)) return;
  ReadStoredRates(path, pending, OPEN_ALWAYS, chargeRate, dischargeRate);
}

void WriteRates(LONG chargeRate, LONG dischargeRate) {
  WCHAR path[kRatePathCapacity];
  WCHAR pending[kRatePathCapacity];
  if (!RateFilePaths(path, pending)) return;
  // A rate of 0 was not learned by this object (its read may have failed): what the file holds
  // for it is kept rather than overwritten with nothing.
  LONG storedCharge = 0;
  LONG storedDischarge = 0;
  if (ReadStoredRates(path, pending, OPEN_EXISTING, storedCharge, storedDischarge)) {
    if (chargeRate == 0) chargeRate = storedCharge;
    if (dischargeRate == 0) dischargeRate = storedDischarge;
  }
  // The old file goes only once its successor is whole; if the move then fails, the next read
  // moves the successor in.
  if (!WritePending(pending, chargeRate, dischargeRate)) return;
  if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    DeleteFileW(pending);
    return;
  }
  MoveFileW(pending, path);
}
