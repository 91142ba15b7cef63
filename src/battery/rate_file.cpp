#include "battery/rate_file.h"

namespace {

const WCHAR kRateFileName[] = TEXT("\\Zendrel.dat");

// The documents folder as the platform reports it. The lookup writes up to MAX_PATH units, so it
// never gets the 128-unit path buffer itself; a folder that cannot be found skips the file.
bool RateFilePath(WCHAR path[kRatePathCapacity]) {
  WCHAR folder[MAX_PATH];
  folder[0] = 0;
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PERSONAL, FALSE)) {
    path[0] = 0;
    return false;
  }
  folder[MAX_PATH - 1] = 0;
  return BuildRateFilePath(folder, path);
}

void ReadRate(HANDLE file, LONG& rate) {
  BYTE bytes[4] = {0, 0, 0, 0};
  DWORD read = 0;
  ReadFile(file, bytes, 4, &read, nullptr);
  rate = (LONG)((DWORD)bytes[0] | ((DWORD)bytes[1] << 8) | ((DWORD)bytes[2] << 16) | ((DWORD)bytes[3] << 24));
}

void WriteRate(HANDLE file, LONG rate) {
  DWORD value = (DWORD)rate;
  BYTE bytes[4] = {(BYTE)(value & 0xFF), (BYTE)((value >> 8) & 0xFF), (BYTE)((value >> 16) & 0xFF),
                   (BYTE)((value >> 24) & 0xFF)};
  DWORD written = 0;
  WriteFile(file, bytes, 4, &written, nullptr);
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

// True when the file is exactly the 8 bytes of these rates: rewriting it would change nothing.
bool FileHolds(LPCWSTR path, LONG chargeRate, LONG dischargeRate) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  bool holds = GetFileSize(file, &high) == 8 && high == 0;
  if (holds) {
    LONG charge = 0;
    LONG discharge = 0;
    ReadRate(file, charge);
    ReadRate(file, discharge);
    holds = charge == chargeRate && discharge == dischargeRate;
  }
  CloseHandle(file);
  return holds;
}

}  // namespace

bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]) {
  path[0] = 0;
  if (folder == nullptr || folder[0] == 0) return false;
  if (FAILED(StringCchCopyW(path, kRatePathCapacity, folder)) ||
      FAILED(StringCchCatW(path, kRatePathCapacity, kRateFileName))) {
    path[0] = 0;
    return false;
  }
  return true;
}

void ReadRates(LONG& chargeRate, LONG& dischargeRate) {
  chargeRate = 0;
  dischargeRate = 0;
  WCHAR path[kRatePathCapacity];
  if (!RateFilePath(path)) return;
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ReadRate(file, chargeRate);
  ReadRate(file, dischargeRate);
  CloseHandle(file);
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
  WriteRate(file, chargeRate);
  WriteRate(file, dischargeRate);
  CloseHandle(file);
  Remember(chargeRate, dischargeRate);
}
