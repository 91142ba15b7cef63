// The test-support interface on the simulated device: its control API does all of it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device_control.h"
#include "support/fresh_device_root.h"
#include "support/test_platform.h"
#include "support/test_registry_key.h"

namespace testplatform {

WString Wide(const std::string& utf8) { return simdev::FromUtf8(utf8); }
std::string Narrow(const WString& text) { return simdev::ToUtf8(text); }

Platform Current() { return Platform::Device; }
const char* PlatformName() { return "simulated device"; }

namespace {
// Set by FreshDeviceRoot and read by ReopenRegistryKey, which must come back to the same root to
// find the test's registry file.
std::string& CurrentRoot() {
  static std::string root;
  return root;
}
}  // namespace

void FreshDeviceRoot(const char* area) {
  // Also sets the default profile again, which undoes an earlier SetOsVersion.
  CurrentRoot() = UseFreshDeviceRoot(area);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  simdev::ClearMessageBoxes();
  simdev::ClearDebugTexts();
}

bool WriteDeviceFile(const std::string& devicePath, const std::vector<uint8_t>& bytes) {
  const std::string host = simdev::HostPath(Wide(devicePath));
  if (host.empty()) return false;
  // The error code can go unread: if the folder could not be made, opening the file fails too and
  // the stream's state below reports it.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ignored);
  std::ofstream out(host, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

bool ReadDeviceFile(const std::string& devicePath, std::vector<uint8_t>* bytes) {
  std::ifstream in(simdev::HostPath(Wide(devicePath)), std::ios::binary);
  // A file that cannot be opened leaves *bytes as it was; an empty file answers true and empties
  // it.
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool RemoveDeviceFile(const std::string& devicePath) {
  std::error_code ignored;
  // False when there was nothing to remove as well as when removing failed; the error code
  // overload keeps it from throwing.
  return std::filesystem::remove(simdev::HostPath(Wide(devicePath)), ignored);
}

std::string DocumentsFolder() { return Narrow(simdev::DocumentsFolder()); }
bool MoveDocumentsFolder(const std::string&) { return false; }

void SetPower(BYTE acLineStatus, BYTE batteryFlag, BYTE batteryLifePercent) {
  simdev::SetPower(acLineStatus, batteryFlag, batteryLifePercent);
}

void SetAvailableMemory(SIZE_T physical, SIZE_T pageFile, SIZE_T virtualMemory) {
  // Only the available amounts are set; the totals and the load stay 0.
  MEMORYSTATUS m = {};
  m.dwLength = sizeof(m);
  // The device's fields are 32 bits: a larger amount reads as the largest they hold.
  auto field = [](SIZE_T amount) { return amount > SIZE_T(0xFFFFFFFFu) ? DWORD(0xFFFFFFFFu) : DWORD(amount); };
  // With a 64-bit SIZE_T, 0x140000000 (5 GB) becomes 0xFFFFFFFF, where a plain cast would keep the
  // low half, 0x40000000 (1 GB).
  m.dwAvailPhys = field(physical);
  m.dwAvailPageFile = field(pageFile);
  m.dwAvailVirtual = field(virtualMemory);
  simdev::SetMemoryStatus(m);
}

void WatchModule(HMODULE) {}

// Answers a converted copy, so the result outlives ClearMessageBoxes.
std::vector<MessageBoxRecord> MessageBoxes() {
  std::vector<MessageBoxRecord> out;
  for (const simdev::MessageBoxRecord& r : simdev::MessageBoxes()) out.push_back({Narrow(r.text), Narrow(r.caption), r.flags});
  return out;
}
void ClearMessageBoxes() { simdev::ClearMessageBoxes(); }

std::vector<std::string> DebugTexts() {
  std::vector<std::string> out;
  for (const std::u16string& t : simdev::DebugTexts()) out.push_back(Narrow(t));
  return out;
}
void ClearDebugTexts() { simdev::ClearDebugTexts(); }

namespace {

std::vector<DrawnText>& Drawn() {
  static std::vector<DrawnText> drawn;
  return drawn;
}

// The observer that RecordDrawnTexts installs. The length comes from count, since text given to
// ExtTextOutW need not end in a null.
void OnTextOut(void*, HDC, int x, int y, LPCWSTR text, UINT count) {
  Drawn().push_back({x, y, Narrow(WString(text, count))});
}

}  // namespace

// Calling it again while recording starts the list afresh.
void RecordDrawnTexts() {
  Drawn().clear();
  simdev::SetTextOutObserver(OnTextOut, nullptr);
}
std::vector<DrawnText> DrawnTexts() { return Drawn(); }
// Drops the list too, so a test takes DrawnTexts before it stops.
void StopRecordingDrawnTexts() {
  simdev::SetTextOutObserver(nullptr, nullptr);
  Drawn().clear();
}

bool SaveGoldenPng(HDC dc, const std::string& hostPath) { return simdev::SavePng(dc, hostPath); }

long LiveGdiObjects() { return simdev::LiveGdiObjects().total(); }

IXMLDOMNode* DomFromXml(const std::string& xml, std::string* error) {
  simdev::XmlError e;
  IXMLDOMNode* node = simdev::ParseXmlText(xml, &e);
  // Written only on failure: after a successful parse, *error keeps what the caller had in it.
  if (!node && error) *error = e.ToString();
  return node;
}

// --- GDI, text, the DOM and the system version ----------------------------------------------

HDC DisplayDc() { return simdev::CreateScreenDC(simdev::Profile().screenWidth, simdev::Profile().screenHeight); }
void FreeDisplayDc(HDC dc) { simdev::DeleteScreenDC(dc); }

long LiveGdiObjects(DWORD kind) {
  const simdev::GdiCounts c = simdev::LiveGdiObjects();
  switch (kind) {
    case OBJ_DC: return c.dcs;
    case OBJ_BITMAP: return c.bitmaps;
    case OBJ_FONT: return c.fonts;
    case OBJ_BRUSH: return c.brushes;
  }
  // A kind that is not counted answers -1, which cannot be taken for "none alive".
  return -1;
}

long LiveDomObjects() { return simdev::LiveXmlObjects(); }

// The profile carries the version; FreshDeviceRoot sets the default profile again.
void SetOsVersion(DWORD major, DWORD minor) {
  // Changes a copy of the current profile, so the screen size and the other settings stay as they
  // are.
  simdev::DeviceProfile p = simdev::Profile();
  p.osMajor = major;
  p.osMinor = minor;
  simdev::SetProfile(p);
}

// --- files and the registry, for the conformance tests of both platforms -------------------------

std::vector<std::string> DeviceFolderNames(const std::string& devicePath) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened sets error instead of throwing, and the loop then runs zero
  // times: the answer is an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(simdev::HostPath(Wide(devicePath)), error)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order, and it leaves out "." and ".." itself.
  std::sort(names.begin(), names.end());
  return names;
}

// The device's registry is its root's: after FreshDeviceRoot it is empty.
HKEY FreshRegistryKey() { return OpenTestKey(); }

HKEY ReopenRegistryKey(HKEY key) {
  // The handle belongs to the registry as loaded before the reboot, so it is closed first.
  // RebootDevice then switches to another root and back, and the key opened below shows what the
  // registry file kept.
  RegCloseKey(key);
  RebootDevice(CurrentRoot());
  return OpenTestKey();
}

void RemoveRegistryKey(HKEY key) {
  // Closed before the key it names is deleted.
  RegCloseKey(key);
  // The device deletes a key with its subkeys; the parent goes with the last test's key.
  RegDeleteKeyW(HKEY_CURRENT_USER, TestKeyPath().c_str());
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kTestKeysParent, 0, KEY_READ, &parent) != ERROR_SUCCESS) return;
  // Room for seven characters is enough, because only the presence of a subkey matters. A longer
  // name such as "Suite.Test" answers ERROR_MORE_DATA, which still means that one is there.
  WCHAR name[8];
  DWORD units = 8;
  const LONG more = RegEnumKeyExW(parent, 0, name, &units, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(parent);
  // Only a definite "no more items" removes the parent. Any other result keeps it, since deleting
  // it here would take the keys of other tests along.
  if (more == ERROR_NO_MORE_ITEMS) RegDeleteKeyW(HKEY_CURRENT_USER, kTestKeysParent);
}

}  // namespace testplatform

// --- the system's status and recorded output, for the conformance tests of both platforms --------
namespace testplatform {
void WatchTestProgram() {}
}  // namespace testplatform

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testplatform {

bool EndsInAccessViolation(void (*call)(void*), void* argument) {
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    call(argument);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

}  // namespace testplatform
