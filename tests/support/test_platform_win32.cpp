// The test-support interface on real Win32 (under Wine in CI). The device root is drive D:, which
// the test runner links to a folder of the build; the module under test reaches the device's
// power, memory, version, message box, debug output and documents folder through import-table
// hooks; the DOM is msxml3's; live GDI objects are counted by asking GetObjectType about every
// entry of the handle table (GetGuiResources is a stub on Wine).
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>

#include "formats/plugin_class.h"
#include "support/dom_counting_win32.h"
#include "support/test_platform.h"
#include "support/test_registry_key.h"

namespace testplatform {
namespace {

const WCHAR kDeviceRoot[] = L"D:\\";

struct DeviceState {
  SYSTEM_POWER_STATUS power = {AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50, 0, BATTERY_LIFE_UNKNOWN, BATTERY_LIFE_UNKNOWN};
  SIZE_T availPhys = SIZE_T(17) << 20;
  SIZE_T availPageFile = 0;
  SIZE_T availVirtual = SIZE_T(28) << 20;
  std::string documents = "\\Storage\\My Documents";
  DWORD osMajor = 4;
  DWORD osMinor = 20;
  std::vector<MessageBoxRecord> boxes;
  std::vector<std::string> debugTexts;
  bool recordTexts = false;
  std::vector<DrawnText> drawn;
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

BOOL WINAPI HookedPowerStatus(LPSYSTEM_POWER_STATUS status) {
  if (status == nullptr) return FALSE;
  *status = State().power;
  return TRUE;
}

void WINAPI HookedMemoryStatus(LPMEMORYSTATUS status) {
  if (status == nullptr) return;
  const DWORD length = status->dwLength;
  ZeroMemory(status, sizeof(*status));
  status->dwLength = length;
  status->dwAvailPhys = State().availPhys;
  status->dwAvailPageFile = State().availPageFile;
  status->dwAvailVirtual = State().availVirtual;
}

BOOL WINAPI HookedVersion(LPOSVERSIONINFOW info) {
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) return FALSE;
  info->dwMajorVersion = State().osMajor;
  info->dwMinorVersion = State().osMinor;
  info->dwBuildNumber = 1081;
  info->dwPlatformId = 3;  // VER_PLATFORM_WIN32_CE
  info->szCSDVersion[0] = 0;
  return TRUE;
}

int WINAPI HookedMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT flags) {
  State().boxes.push_back({Narrow(text), Narrow(caption), flags});
  return IDOK;
}

// A null text is no text, as on the device.
void WINAPI HookedDebugString(LPCWSTR text) {
  if (text != nullptr) State().debugTexts.push_back(Narrow(text));
}

BOOL WINAPI HookedSpecialFolder(HWND, LPWSTR path, int folder, BOOL) {
  if (folder != CSIDL_PERSONAL || path == nullptr) return FALSE;
  return SUCCEEDED(StringCchCopyW(path, MAX_PATH, (L"D:" + Wide(State().documents)).c_str()));
}

BOOL WINAPI HookedTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                          const INT* dx) {
  if (State().recordTexts && text != nullptr) State().drawn.push_back({x, y, Narrow(WString(text, count))});
  return ExtTextOutW(dc, x, y, options, rect, text, count, dx);
}

struct Hook {
  const char* name;
  void* replacement;
};

const Hook kHooks[] = {
    {"GetSystemPowerStatus", (void*)HookedPowerStatus},   {"GlobalMemoryStatus", (void*)HookedMemoryStatus},
    {"GetVersionExW", (void*)HookedVersion},               {"MessageBoxW", (void*)HookedMessageBox},
    {"OutputDebugStringW", (void*)HookedDebugString},     {"SHGetSpecialFolderPathW", (void*)HookedSpecialFolder},
    {"ExtTextOutW", (void*)HookedTextOut},
};

// Rewrites the module's import address table entries of the functions above (or of those given).
void HookImports(HMODULE module, const Hook* hooks = kHooks, size_t hookCount = sizeof(kHooks) / sizeof(kHooks[0])) {
  BYTE* base = (BYTE*)module;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (const IMAGE_IMPORT_DESCRIPTOR* d = (const IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name; ++d) {
    if (d->OriginalFirstThunk == 0) continue;
    const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name = (const char*)((const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
      for (const Hook* hook = hooks; hook != hooks + hookCount; ++hook) {
        if (strcmp(name, hook->name) != 0) continue;
        DWORD old = 0;
        VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
        slots->u1.Function = (ULONG_PTR)hook->replacement;
        VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
      }
    }
  }
}

// Removes everything below folder (a path ending in a backslash), folder itself kept.
void EmptyFolder(const WString& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const WString name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const WString path = folder + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EmptyFolder(path + L"\\");
      RemoveDirectoryW(path.c_str());
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// "\Storage\a.bmp" on drive D:.
WString OnDrive(const std::string& devicePath) { return L"D:" + Wide(devicePath); }

void MakeFoldersFor(const WString& path) {
  for (size_t at = path.find(L'\\', 3); at != WString::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

}  // namespace

WString Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  WString out(size_t(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], n);
  return out;
}

std::string Narrow(const WString& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

Platform Current() { return Platform::Win32; }
const char* PlatformName() { return "Win32"; }

void FreshDeviceRoot(const char*) {
  ASSERT_NE(GetFileAttributesW(kDeviceRoot), INVALID_FILE_ATTRIBUTES) << "drive D: is not linked to a device folder";
  EmptyFolder(kDeviceRoot);
  CreateDirectoryW(L"D:\\Windows", nullptr);
  CreateDirectoryW(L"D:\\Storage", nullptr);
  CreateDirectoryW(L"D:\\Storage\\My Documents", nullptr);
  // The registry is the prefix's own: what a test registered goes with the device.
  SHDeleteKeyW(HKEY_CLASSES_ROOT, kPluginClassKey);
  // Device paths name the current drive.
  ASSERT_TRUE(SetCurrentDirectoryW(kDeviceRoot));
  State() = DeviceState();
}

bool WriteDeviceFile(const std::string& devicePath, const std::vector<uint8_t>& bytes) {
  const WString path = OnDrive(devicePath);
  MakeFoldersFor(path);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

bool ReadDeviceFile(const std::string& devicePath, std::vector<uint8_t>* bytes) {
  // Sharing writes, so a test can look at a file that it holds open for writing.
  HANDLE file = CreateFileW(OnDrive(devicePath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  BYTE chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read != 0) bytes->insert(bytes->end(), chunk, chunk + read);
  CloseHandle(file);
  return true;
}

bool RemoveDeviceFile(const std::string& devicePath) { return DeleteFileW(OnDrive(devicePath).c_str()) != FALSE; }

std::string DocumentsFolder() { return State().documents; }

bool MoveDocumentsFolder(const std::string& devicePath) {
  const WString folder = OnDrive(devicePath);
  MakeFoldersFor(folder + L"\\");
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  State().documents = devicePath;
  return true;
}

void SetPower(BYTE acLineStatus, BYTE batteryFlag, BYTE batteryLifePercent) {
  State().power.ACLineStatus = acLineStatus;
  State().power.BatteryFlag = batteryFlag;
  State().power.BatteryLifePercent = batteryLifePercent;
}

void SetAvailableMemory(SIZE_T physical, SIZE_T pageFile, SIZE_T virtualMemory) {
  State().availPhys = physical;
  State().availPageFile = pageFile;
  State().availVirtual = virtualMemory;
}

void WatchModule(HMODULE module) {
  if (module != nullptr) HookImports(module);
}

std::vector<MessageBoxRecord> MessageBoxes() { return State().boxes; }
void ClearMessageBoxes() { State().boxes.clear(); }
std::vector<std::string> DebugTexts() { return State().debugTexts; }
void ClearDebugTexts() { State().debugTexts.clear(); }

void RecordDrawnTexts() {
  State().drawn.clear();
  State().recordTexts = true;
}
std::vector<DrawnText> DrawnTexts() { return State().drawn; }
void StopRecordingDrawnTexts() {
  State().recordTexts = false;
  State().drawn.clear();
}

bool SaveGoldenPng(HDC, const std::string&) { return false; }

long LiveGdiObjects() {
  // A handle's low 16 bits index the table; a handle without its upper bits names the entry.
  long live = 0;
  for (ULONG_PTR index = 1; index < 0x10000; ++index) {
    if (GetObjectType((HGDIOBJ)index) != 0) ++live;
  }
  return live;
}

IXMLDOMNode* DomFromXml(const std::string& xml, std::string* error) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IXMLDOMDocument* document = nullptr;
  static const CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
  if (FAILED(CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              (void**)&document))) {
    if (error) *error = "msxml3 is not available";
    return nullptr;
  }
  // The bytes as they are, so that msxml3 reads the encoding from them as from a file.
  VARIANT bytes;
  VariantInit(&bytes);
  V_VT(&bytes) = VT_ARRAY | VT_UI1;
  V_ARRAY(&bytes) = SafeArrayCreateVector(VT_UI1, 0, ULONG(xml.size()));
  void* data = nullptr;
  if (V_ARRAY(&bytes) != nullptr && SUCCEEDED(SafeArrayAccessData(V_ARRAY(&bytes), &data))) {
    if (!xml.empty()) memcpy(data, xml.data(), xml.size());
    SafeArrayUnaccessData(V_ARRAY(&bytes));
  }
  document->put_async(VARIANT_FALSE);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  document->load(bytes, &loaded);
  VariantClear(&bytes);
  IXMLDOMElement* root = nullptr;
  if (loaded != VARIANT_TRUE || FAILED(document->get_documentElement(&root)) || root == nullptr) {
    if (error) {
      *error = "the XML text does not parse";
      IXMLDOMParseError* parse = nullptr;
      if (SUCCEEDED(document->get_parseError(&parse)) && parse != nullptr) {
        LONG line = 0, column = 0;
        BSTR reason = nullptr;
        parse->get_line(&line);
        parse->get_linepos(&column);
        parse->get_reason(&reason);
        *error = std::to_string(line) + ":" + std::to_string(column) + ": " + Narrow(reason);
        SysFreeString(reason);
        parse->Release();
      }
    }
    document->Release();
    return nullptr;
  }
  IXMLDOMNode* node = nullptr;
  root->QueryInterface(IID_IXMLDOMNode, (void**)&node);
  root->Release();
  document->Release();
  return CountedDomNode(node);
}

// --- GDI, text, the DOM and the system version ----------------------------------------------

HDC DisplayDc() { return CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr); }
void FreeDisplayDc(HDC dc) { DeleteDC(dc); }

long LiveGdiObjects(DWORD kind) {
  long live = 0;
  for (ULONG_PTR index = 1; index < 0x10000; ++index) {
    const DWORD type = GetObjectType((HGDIOBJ)index);
    if (type == kind || (kind == OBJ_DC && type == OBJ_MEMDC)) ++live;
  }
  return live;
}

long LiveDomObjects() { return LiveCountedDomObjects(); }

void SetOsVersion(DWORD major, DWORD minor) {
  State().osMajor = major;
  State().osMinor = minor;
}

// --- files and the registry, for the conformance tests of both platforms -------------------------

std::vector<std::string> DeviceFolderNames(const std::string& devicePath) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((OnDrive(devicePath) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const WString name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The key of a test that stopped half-way is left from an earlier run: it goes first.
HKEY FreshRegistryKey() {
  SHDeleteKeyW(HKEY_CURRENT_USER, TestKeyPath().c_str());
  return OpenTestKey();
}

HKEY ReopenRegistryKey(HKEY key) {
  RegFlushKey(key);
  RegCloseKey(key);
  return OpenTestKey();
}

void RemoveRegistryKey(HKEY key) {
  RegCloseKey(key);
  SHDeleteKeyW(HKEY_CURRENT_USER, TestKeyPath().c_str());
  // The parent goes with the last test's key; a desktop RegDeleteKeyW keeps a key that has subkeys.
  RegDeleteKeyW(HKEY_CURRENT_USER, kTestKeysParent);
}

}  // namespace testplatform

// --- the system's status and recorded output, for the conformance tests of both platforms --------
namespace testplatform {

// Only the calls whose answers a test sets or whose output it reads: the program's own version,
// memory status and text drawing stay the system's (the text hook would also call itself).
void WatchTestProgram() {
  static const Hook kOwnHooks[] = {
      {"GetSystemPowerStatus", (void*)HookedPowerStatus},
      {"MessageBoxW", (void*)HookedMessageBox},
      {"OutputDebugStringW", (void*)HookedDebugString},
  };
  HookImports(GetModuleHandleW(nullptr), kOwnHooks, sizeof(kOwnHooks) / sizeof(kOwnHooks[0]));
}

}  // namespace testplatform

namespace testplatform {
namespace {

struct FaultingCall {
  void (*call)(void*);
  void* argument;
  DWORD thread;
  volatile LONG faulted;
};
FaultingCall* g_faulting = nullptr;

void __stdcall EndTheFaultingThread() { ExitThread(1); }

// Only the faulting call's own thread is taken over: it resumes in ExitThread, on an aligned stack.
LONG CALLBACK CatchTheFault(EXCEPTION_POINTERS* info) {
  if (g_faulting == nullptr || GetCurrentThreadId() != g_faulting->thread ||
      info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  InterlockedExchange(&g_faulting->faulted, 1);
#if defined(_M_X64) || defined(__x86_64__)
  info->ContextRecord->Rsp = (info->ContextRecord->Rsp & ~DWORD64(15)) - 8;
  info->ContextRecord->Rip = reinterpret_cast<DWORD64>(&EndTheFaultingThread);
#else
  info->ContextRecord->Esp = (info->ContextRecord->Esp & ~DWORD(15)) - 4;
  info->ContextRecord->Eip = reinterpret_cast<DWORD>(&EndTheFaultingThread);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

DWORD WINAPI RunTheFaultingCall(void* parameter) {
  FaultingCall* f = static_cast<FaultingCall*>(parameter);
  f->call(f->argument);
  return 0;
}

}  // namespace

bool EndsInAccessViolation(void (*call)(void*), void* argument) {
  FaultingCall f = {call, argument, 0, 0};
  void* handler = AddVectoredExceptionHandler(1, CatchTheFault);
  g_faulting = &f;
  HANDLE thread = CreateThread(nullptr, 0, RunTheFaultingCall, &f, CREATE_SUSPENDED, &f.thread);
  if (thread != nullptr) {
    ResumeThread(thread);
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
  }
  g_faulting = nullptr;
  RemoveVectoredExceptionHandler(handler);
  return f.faulted != 0;
}

}  // namespace testplatform
