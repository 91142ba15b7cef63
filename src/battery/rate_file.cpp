#include "battery/rate_file.h"

#include "formats/little_endian.h"

namespace {

// The rate file and its successor; a folder that cannot be found skips the file.
bool RateFilePaths(WCHAR path[kRatePathCapacity], WCHAR pending[kRatePathCapacity]) {
  pending[0] = 0;
  return DocumentsFilePath(kRateFileName, path) && DocumentsFilePath(kRatePendingFileName, pending);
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

struct StoredRates {
  LONG charge;
  LONG discharge;
  bool exact;  // the file is exactly 8 bytes long
};

// Bytes a short file lacks stay 0.
bool ReadStoredRates(LPCWSTR path, LPCWSTR pending, DWORD disposition, StoredRates& stored) {
  HANDLE file = OpenForReading(path, pending, disposition);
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

bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]) {
  return BuildDocumentsFilePath(folder, kRateFileName, path);
}

bool BuildDocumentsFilePath(LPCWSTR folder, LPCWSTR name, WCHAR path[kRatePathCapacity]) {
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

// The documents folder as the platform reports it. The lookup writes up to MAX_PATH units, so it
// never gets the 128-unit path buffer itself; a folder that cannot be found skips the file.
bool DocumentsFilePath(LPCWSTR name, WCHAR path[kRatePathCapacity]) {
  WCHAR folder[MAX_PATH];
  folder[0] = 0;
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PERSONAL, FALSE)) {
    path[0] = 0;
    return false;
  }
  folder[MAX_PATH - 1] = 0;
  return BuildDocumentsFilePath(folder, name, path);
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
  // The old file goes only once its successor is whole; if the move then fails, the next read
  // moves the successor in.
  if (!WritePending(pending, chargeRate, dischargeRate)) return;
  if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    DeleteFileW(pending);
    return;
  }
  MoveFileW(pending, path);
}
