// Power, memory and version status, the message box, debug output, system message texts,
// local memory and the tick count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "../call_timer.h"
#include "../device_internal.h"

namespace {

SYSTEM_POWER_STATUS_EX2 DefaultPower() {
  SYSTEM_POWER_STATUS_EX2 s;
  std::memset(&s, 0, sizeof s);
  s.ACLineStatus = AC_LINE_OFFLINE;
  s.BatteryFlag = BATTERY_FLAG_HIGH;
  s.BatteryLifePercent = 100;
  s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BackupBatteryFlag = BATTERY_FLAG_HIGH;
  s.BackupBatteryLifePercent = 100;
  s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  s.BatteryVoltage = 4100;
  s.BatteryTemperature = 250;
  s.BackupBatteryVoltage = 3000;
  s.BatteryChemistry = BATTERY_CHEMISTRY_LION;
  return s;
}

// A Smartphone 2003 handset: 32 MB of RAM, no page file, a 32 MB process slot.
MEMORYSTATUS DefaultMemory() {
  MEMORYSTATUS m;
  m.dwLength = sizeof(MEMORYSTATUS);
  m.dwMemoryLoad = 45;
  m.dwTotalPhys = 32u << 20;
  m.dwAvailPhys = 17u << 20;
  m.dwTotalPageFile = 0;
  m.dwAvailPageFile = 0;
  m.dwTotalVirtual = 32u << 20;
  m.dwAvailVirtual = 28u << 20;
  return m;
}

struct SystemState {
  std::mutex lock;
  SYSTEM_POWER_STATUS_EX2 power = DefaultPower();
  MEMORYSTATUS memory = DefaultMemory();
  uint64_t powerSamples = 0;
  std::vector<simdev::MessageBoxRecord> boxes;
  std::vector<std::u16string> debugTexts;
  bool echoDebug = false;
};

SystemState& State() {
  static SystemState* state = new SystemState();
  return *state;
}

struct MessageText {
  DWORD code;
  const char16_t* text;
};

// The texts English Windows gives for these codes.
const MessageText kMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"Incorrect function.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {4, u"The system cannot open the file.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {14, u"Not enough memory resources are available to complete this operation.\r\n"},
    {19, u"The media is write protected.\r\n"},
    {32, u"The process cannot access the file because it is being used by another process.\r\n"},
    {38, u"Reached the end of the file.\r\n"},
    {50, u"The request is not supported.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {123, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, u"The specified module could not be found.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {131, u"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {145, u"The directory is not empty.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {234, u"More data is available.\r\n"},
    {259, u"No more data is available.\r\n"},
    {1010, u"The configuration registry key is invalid.\r\n"},
    {1011, u"The configuration registry key could not be opened.\r\n"},
    {1012, u"The configuration registry key could not be read.\r\n"},
    {1013, u"The configuration registry key could not be written.\r\n"},
    {1812, u"The specified image file did not contain a resource section.\r\n"},
    {1813, u"The specified resource type cannot be found in the image file.\r\n"},
    {1814, u"The specified resource name cannot be found in the image file.\r\n"},
};

const char16_t* FindMessage(DWORD code) {
  for (const MessageText& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return nullptr;
}

}  // namespace

namespace simdev {

void SetPowerStatus(const SYSTEM_POWER_STATUS_EX2& status) {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.power = status;
}

void SetPower(BYTE acLineStatus, BYTE batteryFlag, BYTE batteryLifePercent) {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.power.ACLineStatus = acLineStatus;
  s.power.BatteryFlag = batteryFlag;
  s.power.BatteryLifePercent = batteryLifePercent;
}

SYSTEM_POWER_STATUS_EX2 PowerStatus() {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.power;
}

void SetMemoryStatus(const MEMORYSTATUS& status) {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.memory = status;
}

uint64_t PowerSampleCount() {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.powerSamples;
}

std::vector<MessageBoxRecord> MessageBoxes() {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.boxes;
}

void ClearMessageBoxes() {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.boxes.clear();
}

std::vector<std::u16string> DebugTexts() {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.debugTexts;
}

void ClearDebugTexts() {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.debugTexts.clear();
}

void EchoDebugToStderr(bool on) {
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echoDebug = on;
}

}  // namespace simdev

extern "C" DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 pSystemPowerStatusEx2, DWORD dwLen, BOOL) {
  simdev::detail::CallTimer timing;
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.powerSamples;
  if (!pSystemPowerStatusEx2) return 0;
  const DWORD n = dwLen < sizeof(SYSTEM_POWER_STATUS_EX2) ? dwLen : sizeof(SYSTEM_POWER_STATUS_EX2);
  std::memcpy(pSystemPowerStatusEx2, &s.power, n);
  return n;
}

extern "C" void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  if (!lpBuffer) return;
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  *lpBuffer = s.memory;
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
}

extern "C" BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const simdev::DeviceProfile& p = simdev::Profile();
  lpVersionInformation->dwMajorVersion = p.osMajor;
  lpVersionInformation->dwMinorVersion = p.osMinor;
  lpVersionInformation->dwBuildNumber = p.build;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_CE;
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
  return TRUE;
}

extern "C" int MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  simdev::MessageBoxRecord record;
  if (lpText) record.text = lpText;
  record.hasCaption = lpCaption != nullptr;
  if (lpCaption) record.caption = lpCaption;
  record.flags = uType;
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.boxes.push_back(record);
  return IDOK;
}

extern "C" void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (!lpOutputString) return;
  const std::u16string text = lpOutputString;
  SystemState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.debugTexts.push_back(text);
  if (s.echoDebug) {
    const std::string utf8 = simdev::ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
  }
}

extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize,
                                va_list*) {
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* text = FindMessage(dwMessageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const size_t length = simdev::detail::WideLength(text);
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // lpBuffer is really a pointer to the caller's pointer; nSize is the least size to allocate.
    const size_t units = length + 1 > nSize ? length + 1 : nSize;
    LPWSTR block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, text, (length + 1) * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
    return static_cast<DWORD>(length);
  }
  if (nSize < length + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, text, (length + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(length);
}

extern "C" HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  void* block = (uFlags & LMEM_ZEROINIT) ? std::calloc(uBytes ? uBytes : 1, 1) : std::malloc(uBytes ? uBytes : 1);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

// Answers null on success, as Windows does.
extern "C" HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

extern "C" DWORD GetTickCount() {
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}
