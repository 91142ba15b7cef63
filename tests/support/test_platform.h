// What a test that runs on both platforms must arrange, behind one interface: the simulated device
// answers from its control API, real Win32 from a device drive, import-table hooks of the module
// under test, msxml3 and a scan of the GDI handle table. The tests themselves call the platform's
// API (platform.h) and nothing else of either side.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform.h"

namespace testplatform {

// A string of the platform's 16-bit WCHAR units.
typedef std::basic_string<WCHAR> WString;
WString Wide(const std::string& utf8);
std::string Narrow(const WString& text);
inline std::string Narrow(const WCHAR* text) { return text ? Narrow(WString(text)) : std::string(); }

// Which platform this build runs on, for the known-difference markers.
enum class Platform { Device, Win32 };
Platform Current();
const char* PlatformName();

// An empty device root for the running test, named after it; device paths ("\Storage\a.bmp")
// lead into it from now on, and the documents folder is "\Storage\My Documents".
void FreshDeviceRoot(const char* area);
// Files at device paths; folders are made as needed.
bool WriteDeviceFile(const std::string& devicePath, const std::vector<uint8_t>& bytes);
bool ReadDeviceFile(const std::string& devicePath, std::vector<uint8_t>* bytes);
bool RemoveDeviceFile(const std::string& devicePath);
std::string DocumentsFolder();
// Moves the documents folder to a device path of the test's choosing (made here); false where the
// platform fixes it (the simulated device: each profile has its own).
bool MoveDocumentsFolder(const std::string& devicePath);

// The device's power and memory status and OS version as the module under test sees them.
void SetPower(BYTE acLineStatus, BYTE batteryFlag, BYTE batteryLifePercent);
void SetAvailableMemory(SIZE_T physical, SIZE_T pageFile, SIZE_T virtualMemory);

// On Win32, points the calls above and the records below at a module loaded for a test (the
// import table of quorvane.dll); on the simulated device the device itself answers.
void WatchModule(HMODULE module);

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT flags;
};
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();
std::vector<std::string> DebugTexts();
void ClearDebugTexts();

// Every ExtTextOutW of the module under test from now on (position and text), kept until cleared.
struct DrawnText {
  int x;
  int y;
  std::string text;
};
void RecordDrawnTexts();
std::vector<DrawnText> DrawnTexts();
void StopRecordingDrawnTexts();

// Live GDI objects of this process, stock objects included: compared before and after.
long LiveGdiObjects();

// The root element of an XML text as a DOM node with one reference, or null with the reason. The
// text is bytes as a file holds them: UTF-8, UTF-16 with its byte-order mark, or the 8-bit
// encoding its declaration names.
IXMLDOMNode* DomFromXml(const std::string& xml, std::string* error);

// A DC that stands for the screen: 16-bit RGB565, width x height, its bits readable.
struct Screen {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ displaced = nullptr;
  const uint16_t* bits = nullptr;  // top-down rows
  int width = 0;
  int height = 0;
};
bool MakeScreen(int width, int height, Screen* screen);
void FreeScreen(Screen* screen);
// Saves what a DC holds as a PNG file of the build machine, to make a golden picture; only the
// simulated device writes one (false on Win32).
bool SaveGoldenPng(HDC dc, const std::string& hostPath);

// --- GDI, text, the DOM and the system version ----------------------------------------------
// A DC of the display itself (OBJ_DC), freed with FreeDisplayDc: the simulated device's screen
// of its profile's size and depth, on Win32 the desktop's display.
HDC DisplayDc();
void FreeDisplayDc(HDC dc);
// Live GDI objects of one kind: OBJ_DC (memory DCs too), OBJ_BITMAP, OBJ_FONT or OBJ_BRUSH.
long LiveGdiObjects(DWORD kind);
// DOM objects (nodes, lists, maps) alive now among those DomFromXml gave and every one reached
// from them: the simulated device counts its own; on Win32 msxml3's objects are handed out
// wrapped, and the wrappers are counted.
long LiveDomObjects();
// The system version GetVersionExW answers the module under test from now on, until the next
// FreshDeviceRoot (which restores 4.20, Smartphone 2003's).
void SetOsVersion(DWORD major, DWORD minor);

}  // namespace testplatform

// --- files and the registry, for the conformance tests of both platforms -------------------------
namespace testplatform {

// The names in a device folder as they are stored (their case kept), sorted; "." and ".." left out.
std::vector<std::string> DeviceFolderNames(const std::string& devicePath);

// After FreshDeviceRoot, an empty registry key of the running test's own,
// HKEY_CURRENT_USER\Software\Zendrel tests\<suite>.<test>, opened with all access; the test's keys
// and values go below it. On Win32 that is the user's real registry: the test ends with
// RemoveRegistryKey.
HKEY FreshRegistryKey();
// Closes key, has the registry read back what it keeps (the simulated device boots again and reads
// its file; Win32 writes the key to its hive) and opens the test's key again.
HKEY ReopenRegistryKey(HKEY key);
// Closes key and removes the test's key with everything below it.
void RemoveRegistryKey(HKEY key);

}  // namespace testplatform

// A place where the platforms legitimately differ. KNOWN_DIFFERENCE(Win32, "reason") is true on
// that platform, where it records the marker in the test's output; the test then checks what each
// platform does, never skips. The list of known differences in docs/platforms.md is checked
// against these.
namespace testplatform {
bool MarkDifference(Platform where, const char* platformName, const char* reason);
}
#define KNOWN_DIFFERENCE(platform, reason) \
  ::testplatform::MarkDifference(::testplatform::Platform::platform, #platform, reason)

// --- the system's status and recorded output, for the conformance tests of both platforms --------
namespace testplatform {
// Has this test program's own power status, message box and debug output calls answered and
// recorded as the module under test's are (SetPower, MessageBoxes, DebugTexts), so a conformance
// test calls the platform's API and checks what that module would see. On Win32 an import-table
// hook of the program itself; the simulated device does it for every caller.
void WatchTestProgram();
}  // namespace testplatform

// --- a call that is expected to fault -----------------------------------------------------------
namespace testplatform {
// Runs call(argument) apart from the test and answers whether it ended in an access violation: on
// Win32 on a thread of its own, whose fault is caught and ends that thread alone; on the simulated
// device in a child process, ended by a segmentation fault.
bool EndsInAccessViolation(void (*call)(void*), void* argument);
}  // namespace testplatform
