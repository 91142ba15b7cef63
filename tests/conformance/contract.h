// The plug-in's contract as a home screen knows it, stated here on its own: the interfaces and
// their identifiers, the event record, the class identifier, the PersistBlock's offsets and the
// rate file's layout. Nothing here comes from the plug-in's sources, so a shared header that drifts
// from the contract is caught by these tests (see figures_test.cpp).
#pragma once

#include <stdint.h>

#include <vector>

#include "platform.h"

namespace contract {

typedef DWORD HPLUGIN;

// {6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}
const CLSID kClassId = {0x6B1E4F2A, 0x93C7, 0x4D85, {0xB2, 0x0E, 0x7A, 0x5C, 0x39, 0xD1, 0xF6, 0x48}};
const char kClassIdText[] = "{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}";
// {7F0C58E9-4F30-47BB-9693-D778E999C433}
const IID kIidHostPlugin = {0x7F0C58E9, 0x4F30, 0x47BB, {0x96, 0x93, 0xD7, 0x78, 0xE9, 0x99, 0xC4, 0x33}};
// {FF328DC0-22F5-4AC1-A103-19B389C633FA}
const IID kIidHostEnvironment = {0xFF328DC0, 0x22F5, 0x4AC1, {0xA1, 0x03, 0x19, 0xB3, 0x89, 0xC6, 0x33, 0xFA}};
// The one interface beyond the five of the object's fixed list: the banded estimate.
// {83BC7F9D-F059-4B5C-890B-268914CE0F3B}
const IID kIidBatteryEstimate = {0x83BC7F9D, 0xF059, 0x4B5C, {0x89, 0x0B, 0x26, 0x89, 0x14, 0xCE, 0x0F, 0x3B}};
const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidObjectWithSite = {0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};

const char kClassKey[] = "CLSID\\{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}";
const char kServerKey[] = "CLSID\\{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}\\InprocServer32";

enum EventKind : DWORD { kInformation = 1, kPaint = 2, kTimer = 4 };

struct Event {
  DWORD kind;
  HDC hdc;
  BOOL selected;
  RECT rect;
};

// The object's main part: IObjectWithSite's pair, then the plug-in's four methods.
struct IPlugin : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Initialize(HPLUGIN handle, IXMLDOMNode* layoutNode, IUnknown* unused) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHeight(int* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelectability(BOOL* selectable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnEvent(Event* event) = 0;
};

struct IEnvironment : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN handle, BOOL erase) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN handle, DWORD milliseconds) = 0;
};

struct IEstimate : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetLevelsSeconds(DWORD levels, LONG* seconds) = 0;
};

// The PersistBlock: 3200 bytes, 32-bit little-endian numbers, UTF-16LE texts.
enum : unsigned {
  kBlockSize = 3200,
  kShowPercent = 0,
  kPercentX = 4,
  kPercentY = 8,
  kPercentFontSize = 12,
  kPercentFontWeight = 16,
  kShowTime = 20,
  kTimeX = 24,
  kTimeY = 28,
  kTimeFontSize = 32,
  kTimeFontWeight = 36,
  kChargeRate = 40,
  kDischargeRate = 44,
  kFormat = 48,
  kElapsedSeconds = 68,
  kReferencePercent = 72,
  kAcLineStatus = 76,
  kPluginHandle = 80,
  kRefreshSeconds = 84,
  kHeight = 88,
  kShowSkin = 92,
  kSkinSelectedPath = 96,
  kSkinUnselectedPath = 606,
  kSkinX = 1116,
  kSkinY = 1120,
  kShowState = 1124,
  kStateSelectedPath = 1128,
  kStateUnselectedPath = 1638,
  kStateX = 2148,
  kStateY = 2152,
  kShowBackground = 2156,
  kBackgroundPath = 2160,
  kBackgroundPathCopy = 2670,
  kMarginLeft = 3188,
  kMarginRight = 3192,
  kDebug = 3196,
  kReserved = 3197,  // three bytes
  kPathUnits = 255,
  kPathCopyUnits = 259,
  kFormatUnits = 10,
};

// The rate file: "\Zendrel.dat" in the documents folder, charge rate then discharge rate.
const char kRateFileName[] = "Zendrel.dat";
enum : unsigned { kRateFileSize = 8, kRateCharge = 0, kRateDischarge = 4 };

inline uint32_t Get32(const std::vector<BYTE>& bytes, size_t at) {
  return bytes.size() < at + 4 ? 0xDEADBEEFu
                               : uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                                     uint32_t(bytes[at + 3]) << 24;
}
inline void Put32(std::vector<BYTE>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = BYTE(value >> (8 * i));
}

}  // namespace contract
