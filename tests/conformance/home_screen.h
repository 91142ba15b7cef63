// A home screen in miniature for the contract's tests: loads quorvane.dll at run time, reaches the
// plug-in only through its four exports and the interfaces' tables, and offers an environment that
// records what the plug-in asks of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "contract.h"
#include "platform.h"
#include "support/bmp_file.h"
#include "support/memory_stream.h"
#include "support/test_platform.h"

namespace conformance {

using contract::IPlugin;

typedef HRESULT(STDMETHODCALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDMETHODCALLTYPE* PlainExportFn)();

struct Module {
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  PlainExportFn canUnloadNow = nullptr;
  PlainExportFn registerServer = nullptr;
  PlainExportFn unregisterServer = nullptr;

  template <typename T>
  static T Find(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  // By file name, as the home screen loads it.
  bool Load(LPCWSTR name = TEXT("quorvane.dll")) {
    module = LoadLibraryW(name);
    if (!module) return false;
    testplatform::WatchModule(module);
    getClassObject = Find<GetClassObjectFn>(module, "DllGetClassObject");
    canUnloadNow = Find<PlainExportFn>(module, "DllCanUnloadNow");
    registerServer = Find<PlainExportFn>(module, "DllRegisterServer");
    unregisterServer = Find<PlainExportFn>(module, "DllUnregisterServer");
    return getClassObject && canUnloadNow && registerServer && unregisterServer;
  }
  void Unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }

  IClassFactory* Factory() const {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(contract::kClassId, contract::kIidClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }
  IPlugin* Create() const {
    IClassFactory* factory = Factory();
    if (!factory) return nullptr;
    IPlugin* plugin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, contract::kIidHostPlugin, reinterpret_cast<void**>(&plugin)), S_OK);
    factory->Release();
    return plugin;
  }
};

// The host's environment: counts its references and records the plug-in's two calls.
class Site : public contract::IEnvironment {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (answers && (IsEqualGUID(riid, contract::kIidUnknown) || IsEqualGUID(riid, contract::kIidHostEnvironment))) {
      *ppv = static_cast<contract::IEnvironment*>(this);
      ++refs;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(contract::HPLUGIN handle, BOOL erase) override {
    invalidations.push_back({handle, static_cast<DWORD>(erase)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPluginTimer(contract::HPLUGIN handle, DWORD milliseconds) override {
    timers.push_back({handle, milliseconds});
    return S_OK;
  }

  bool answers = true;  // false: a site that refuses the environment
  ULONG refs = 1;       // the host's own
  int queries = 0;
  std::vector<std::pair<contract::HPLUGIN, DWORD>> invalidations;
  std::vector<std::pair<contract::HPLUGIN, DWORD>> timers;
};

const contract::HPLUGIN kHandle = 0x1234;

// A fresh device root per test, the module loaded into it and a 16-bit screen to paint on.
class HomeScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    testplatform::FreshDeviceRoot(area_);
    if (loadModule_) {
      ASSERT_TRUE(dll_.Load()) << "quorvane.dll, error " << GetLastError();
    }
    ASSERT_TRUE(testplatform::MakeScreen(width_, height_, &screen_));
  }
  void TearDown() override {
    testplatform::FreeScreen(&screen_);
    dll_.Unload();
  }

  // A new object, given the site (when there is one) and configured from a layout text.
  IPlugin* Configured(const std::string& layout, Site* site = nullptr) {
    IPlugin* plugin = dll_.Create();
    if (!plugin) return nullptr;
    if (site) {
      EXPECT_EQ(plugin->SetSite(site), S_OK);
    }
    Initialize(plugin, layout);
    return plugin;
  }
  void Initialize(IPlugin* plugin, const std::string& layout) {
    std::string error;
    IXMLDOMNode* node = testplatform::DomFromXml(layout, &error);
    ASSERT_NE(node, nullptr) << error << "\n" << layout;
    EXPECT_EQ(plugin->Initialize(kHandle, node, nullptr), S_OK);
    node->Release();
  }

  HRESULT Send(IPlugin* plugin, DWORD kind, BOOL selected = FALSE) {
    contract::Event event = {kind, screen_.dc, selected, {0, 0, width_, height_}};
    return plugin->OnEvent(&event);
  }

  // The texts one paint draws, in order.
  std::vector<std::string> PaintedTexts(IPlugin* plugin) {
    testplatform::RecordDrawnTexts();
    Send(plugin, contract::kPaint);
    std::vector<std::string> texts;
    for (const testplatform::DrawnText& t : testplatform::DrawnTexts()) texts.push_back(t.text);
    testplatform::StopRecordingDrawnTexts();
    return texts;
  }

  void Clear(COLORREF colour = RGB(0, 0, 0)) {
    RECT all = {0, 0, width_, height_};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(screen_.dc, &all, brush);
    DeleteObject(brush);
  }

  static std::vector<BYTE> Saved(IPlugin* plugin) { return testkit::SaveToMemory(plugin); }
  static HRESULT LoadInto(IPlugin* plugin, const std::vector<BYTE>& block) {
    return testkit::LoadFromMemory(plugin, block);
  }

  static std::string RatePath() { return testplatform::DocumentsFolder() + "\\" + contract::kRateFileName; }
  static void StoreRates(int32_t charge, int32_t discharge) {
    std::vector<BYTE> bytes(contract::kRateFileSize);
    contract::Put32(bytes, contract::kRateCharge, uint32_t(charge));
    contract::Put32(bytes, contract::kRateDischarge, uint32_t(discharge));
    ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), bytes));
  }
  // The file's bytes; empty when it is absent.
  static std::vector<BYTE> StoredBytes() {
    std::vector<uint8_t> bytes;
    if (!testplatform::ReadDeviceFile(RatePath(), &bytes)) return {};
    return std::vector<BYTE>(bytes.begin(), bytes.end());
  }
  static bool RateFileExists() {
    std::vector<uint8_t> bytes;
    return testplatform::ReadDeviceFile(RatePath(), &bytes);
  }
  // The rates an object holds, as its saved block shows them.
  static std::pair<int32_t, int32_t> HeldRates(IPlugin* plugin) {
    const std::vector<BYTE> block = Saved(plugin);
    return {int32_t(contract::Get32(block, contract::kChargeRate)),
            int32_t(contract::Get32(block, contract::kDischargeRate))};
  }

  // The rates a new object starts with.
  std::pair<int32_t, int32_t> StartedWith() {
    IPlugin* fresh = Configured("<plugin/>");
    if (!fresh) return {-99, -99};
    const std::pair<int32_t, int32_t> rates = HeldRates(fresh);
    fresh->Release();
    return rates;
  }

  const char* area_ = "conformance";  // the folder of the device roots, one per test program
  bool loadModule_ = true;
  LONG width_ = 176, height_ = 52;
  Module dll_;
  testplatform::Screen screen_;
};

const COLORREF kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0);
const COLORREF kYellow = RGB(255, 255, 0), kCyan = RGB(0, 255, 255), kWhite = RGB(255, 255, 255);
const COLORREF kMagenta = RGB(255, 0, 255), kBlack = RGB(0, 0, 0);

// A 24-bit BMP file at a device path.
inline void WriteBmp(const std::string& devicePath, int width, int height, const testkit::PixelFn& colour) {
  EXPECT_TRUE(testplatform::WriteDeviceFile(devicePath, testkit::BmpFile(width, height, colour))) << devicePath;
}

// The screen is 16-bit: compare colours by their strong channels.
inline COLORREF Coarse(COLORREF c) {
  return RGB(GetRValue(c) & 0x80 ? 255 : 0, GetGValue(c) & 0x80 ? 255 : 0, GetBValue(c) & 0x80 ? 255 : 0);
}

// UTF-16LE text of a block field, up to its first zero unit.
inline std::string TextAt(const std::vector<BYTE>& block, size_t at, size_t units) {
  testplatform::WString text;
  for (size_t i = 0; i < units && at + 2 * i + 1 < block.size(); ++i) {
    const WCHAR unit = WCHAR(block[at + 2 * i] | (block[at + 2 * i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return testplatform::Narrow(text);
}

}  // namespace conformance
