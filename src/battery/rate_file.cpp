#include "battery/rate_file.h"

#include "formats/little_endian.h"

namespace {

bool RateFilePath(WCHAR path[kRatePathCapacity]) { return DocumentsFilePath(kRateFileName, path); }

// Bytes a short file lacks stay 0.
void ReadRateBytes(HANDLE file, BYTE bytes[kRateFileSize]) {
  for (unsigned i = 0; i < kRateFileSize; ++i) bytes[i] = 0;
  DWORD read = 0;
  ReadFile(file, bytes, kRateFileSize, &read, nullptr);
}

void WriteRateBytes(HANDLE file, LONG chargeRate, LONG dischargeRate) {
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, (DWORD)chargeRate);
  PutLittleEndian32(bytes + kRateFileDischargeRate, (DWORD)dischargeRate);
  DWORD written = 0;
  WriteFile(file, bytes, kRateFileSize, &written, nullptr);
}

// The rates this module last read from or wrote to the file. They only tell when a rewrite may
// be needless; the file itself is read to make sure, since anyone may have changed it since.
struct KnownRates {
  bool known;
  LONG charge;
  LONG discharge;
};
KnownRates g_lastRates = {false, 0, 0};

void Remember(LONG chargeRate, LONG dischargeRate) {
  g_lastRates.known = true;
  g_lastRates.charge = chargeRate;
  g_lastRates.discharge = dischargeRate;
}

// True when the file is exactly the bytes of these rates: rewriting it would change nothing.
bool FileHolds(LPCWSTR path, LONG chargeRate, LONG dischargeRate) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  bool holds = GetFileSize(file, &high) == kRateFileSize && high == 0;
  if (holds) {
    BYTE bytes[kRateFileSize];
    ReadRateBytes(file, bytes);
    holds = (LONG)GetLittleEndian32(bytes + kRateFileChargeRate) == chargeRate &&
            (LONG)GetLittleEndian32(bytes + kRateFileDischargeRate) == dischargeRate;
  }
  CloseHandle(file);
  return holds;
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
  if (!RateFilePath(path)) return;
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BYTE bytes[kRateFileSize];
  ReadRateBytes(file, bytes);
  CloseHandle(file);
  chargeRate = (LONG)GetLittleEndian32(bytes + kRateFileChargeRate);
  dischargeRate = (LONG)GetLittleEndian32(bytes + kRateFileDischargeRate);
  Remember(chargeRate, dischargeRate);
}

void WriteRates(LONG chargeRate, LONG dischargeRate) {
  WCHAR path[kRatePathCapacity];
  if (!RateFilePath(path)) return;
  // Learning mostly confirms the rate it had: the flash is spared a rewrite of the same bytes.
  if (g_lastRates.known && g_lastRates.charge == chargeRate && g_lastRates.discharge == dischargeRate &&
      FileHolds(path, chargeRate, dischargeRate))
    return;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteRateBytes(file, chargeRate, dischargeRate);
  CloseHandle(file);
  Remember(chargeRate, dischargeRate);
}
