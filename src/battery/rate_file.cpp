#include "battery/rate_file.h"

namespace {

const WCHAR kRateFileName[] = TEXT("\\Zendrel.dat");

bool RateFilePath(WCHAR path[kRatePathCapacity]) { return DocumentsFilePath(kRateFileName, path); }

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

}  // namespace

bool BuildRateFilePath(LPCWSTR folder, WCHAR path[kRatePathCapacity]) {
  return BuildDocumentsFilePath(folder, kRateFileName, path);
}

bool BuildDocumentsFilePath(LPCWSTR folder, LPCWSTR name, WCHAR path[kRatePathCapacity]) {
  path[0] = 0;
  if (folder == nullptr || folder[0] == 0) return false;
  if (FAILED(StringCchCopyW(path, kRatePathCapacity, folder)) ||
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
  ReadRate(file, chargeRate);
  ReadRate(file, dischargeRate);
  CloseHandle(file);
}

void WriteRates(LONG chargeRate, LONG dischargeRate) {
  WCHAR path[kRatePathCapacity];
  if (!RateFilePath(path)) return;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteRate(file, chargeRate);
  WriteRate(file, dischargeRate);
  CloseHandle(file);
}
