// The control API of the simulated device: how a host or a test drives it. The plug-in never
// includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

namespace simdev {

struct DeviceProfile {
  std::string name;          // "sp2003", "sp2002", ...
  std::string description;   // "Smartphone 2003 (Windows CE 4.2)"
  DWORD osMajor = 4;
  DWORD osMinor = 20;
  DWORD build = 1081;
  int screenWidth = 176;
  int screenHeight = 220;
  int bitsPerPixel = 16;     // 16: RGB565 as on the devices; 32: x8r8g8b8
};

// The known profiles; the first is the default (Smartphone 2003).
CESIM_API const std::vector<DeviceProfile>& KnownProfiles();
CESIM_API bool FindProfile(const std::string& name, DeviceProfile* out);
CESIM_API void SetProfile(const DeviceProfile& profile);
CESIM_API const DeviceProfile& Profile();
// The persistent store as the profile names it:
// "\IPSM" on major version 3, "\Storage" otherwise.
CESIM_API std::u16string StoreRoot();
CESIM_API std::u16string DocumentsFolder();

// The host folder that is the device's root "\". Created when missing; answers false when it
// cannot be used. Until it is set, a fresh temporary folder is used.
CESIM_API bool SetRoot(const std::string& hostFolder);
CESIM_API const std::string& Root();
// The host path of a device path, or "" when the path would leave the root.
CESIM_API std::string HostPath(const std::u16string& devicePath);

// Power and memory: what the next GetSystemPowerStatusEx2 / GlobalMemoryStatus report.
CESIM_API void SetPowerStatus(const SYSTEM_POWER_STATUS_EX2& status);
CESIM_API void SetPower(BYTE acLineStatus, BYTE batteryFlag, BYTE batteryLifePercent);
CESIM_API SYSTEM_POWER_STATUS_EX2 PowerStatus();
CESIM_API void SetMemoryStatus(const MEMORYSTATUS& status);
// How many power samples have been taken (a host can tell what the plug-in asked for).
CESIM_API uint64_t PowerSampleCount();
// Time spent inside the device's calls while timing is on (off at first): the files, pictures,
// GDI and power calls a plug-in makes, each outermost call once. A host times what it sends the
// plug-in this way to tell the plug-in's own time from the device's.
CESIM_API void TimeDeviceCalls(bool on);
CESIM_API double DeviceCallSeconds();
// How many files have been opened with write access (a host can tell how often the plug-in wrote).
CESIM_API uint64_t FilesOpenedForWriting();

// Recorded output.
struct MessageBoxRecord {
  std::u16string text;
  std::u16string caption;
  bool hasCaption = false;
  UINT flags = 0;
};
CESIM_API std::vector<MessageBoxRecord> MessageBoxes();
CESIM_API void ClearMessageBoxes();
CESIM_API std::vector<std::u16string> DebugTexts();
CESIM_API void ClearDebugTexts();
CESIM_API void EchoDebugToStderr(bool on);

// GDI objects alive now, by kind, for leak checks.
struct GdiCounts {
  int dcs = 0;
  int bitmaps = 0;
  int fonts = 0;
  int brushes = 0;
  int total() const { return dcs + bitmaps + fonts + brushes; }
  bool operator==(const GdiCounts& o) const {
    return dcs == o.dcs && bitmaps == o.bitmaps && fonts == o.fonts && brushes == o.brushes;
  }
};
CESIM_API GdiCounts LiveGdiObjects();
// Called for every ExtTextOutW with its position and text, before it draws: how a host learns
// what the plug-in wrote. One observer at a time; null removes it.
typedef void (*TextOutObserver)(void* context, HDC hdc, int x, int y, LPCWSTR text, UINT count);
CESIM_API void SetTextOutObserver(TextOutObserver observer, void* context);
// Told of every DecompressImageIndirect call with the request as it arrives, and of each read of
// its callback with the size asked and the count the callback answered: how a test sees what a
// caller asks of the decoder. One observer at a time; null removes it.
class DecompressObserver {
 public:
  virtual void OnRequest(const DecompressRequest& request) = 0;
  virtual void OnRead(DWORD wanted, DWORD answered) = 0;

 protected:
  ~DecompressObserver() = default;
};
CESIM_API void SetDecompressObserver(DecompressObserver* observer);
// A DC with the screen's format holding a width x height bitmap, as a host paints into;
// released with DeleteScreenDC, which also deletes its bitmap.
CESIM_API HDC CreateScreenDC(int width, int height);
CESIM_API void DeleteScreenDC(HDC hdc);
// Saves the bitmap selected into a DC, or a bitmap, as a 24-bit PNG. Answers false with a
// reason in *error on failure.
CESIM_API bool SavePng(HDC hdc, const std::string& path, std::string* error = nullptr);
CESIM_API bool SaveBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error = nullptr);

// The GDI's direct loops for common layouts (on by default) give the bytes of its general pixman
// path; off, every call takes that path, so a test can compare the two.
CESIM_API void UseDirectGdiLoops(bool on);

// The names of the last few folders used, kept between calls and brought up to date from the
// kernel's change queue (on by default); off, every lookup lists its folder afresh, so a test can
// run both ways and a benchmark measure what the kept listings buy.
CESIM_API void UseKeptFolderListings(bool on);

// XML: parse a file or a text (bytes in UTF-8, UTF-16 with its byte-order mark, or the 8-bit
// encoding its declaration names) into a DOM. The answer is the document's root element and holds
// one reference; the document lives until the last node, list or map made from it is released.
// No external DTD or entity is loaded and nothing is fetched. On a parse error the answer is null
// and *error (when given) says where (file, line, column) with libxml2's message.
struct XmlError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  std::string ToString() const;  // "file:line:column: message"
};
CESIM_API IXMLDOMNode* ParseXmlFile(const std::string& hostPath, XmlError* error);
CESIM_API IXMLDOMNode* ParseXmlText(const std::string& text, XmlError* error);
// The line of the node in its source; an attribute's is its element's (0 when unknown, or when
// the node is not one of the device's).
CESIM_API int XmlNodeLine(IXMLDOMNode* node);
// Nodes, lists and maps alive now, for leak checks.
CESIM_API int LiveXmlObjects();

// Module resources that hosts and tests register for a module (or null for the process).
CESIM_API void RegisterResource(HMODULE module, LPCWSTR name, LPCWSTR type, const std::vector<uint8_t>& data);
CESIM_API void ClearResources();

// The registry's file in the device root, and its REGEDIT4 text.
CESIM_API std::string RegistryFilePath();
CESIM_API std::string RegistryText();
// The first section of the registry file the device could not take (nested deeper than the registry
// holds), as "PATH:LINE: why"; empty when it took all. Such a file is then never written back.
CESIM_API std::string RegistryFileRefusal();

// Text conversion helpers for hosts.
CESIM_API std::string ToUtf8(const std::u16string& text);
CESIM_API std::u16string FromUtf8(const std::string& text);

}  // namespace simdev
