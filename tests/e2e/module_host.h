// A home screen in miniature: loads quorvane.dll at run time and reaches the plug-in only through
// its four exports, with an environment of its own that records what the plug-in asks for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/plugin_class.h"
#include "host/host_contract.h"
#include "platform.h"
#include "support/test_platform.h"

typedef HRESULT(STDMETHODCALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDMETHODCALLTYPE* PlainExportFn)();

struct ModuleExports {
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  PlainExportFn canUnloadNow = nullptr;
  PlainExportFn registerServer = nullptr;
  PlainExportFn unregisterServer = nullptr;

  template <typename T>
  static T Find(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  // By file name, as the home screen loads it: found beside the running program.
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
    EXPECT_EQ(getClassObject(CLSID_PluginZen, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }
  IHostPlugin* Create() const {
    IClassFactory* factory = Factory();
    if (!factory) return nullptr;
    IHostPlugin* plugin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IHostPlugin, reinterpret_cast<void**>(&plugin)), S_OK);
    factory->Release();
    return plugin;
  }
};

// The host's environment: counts its references and records the two calls the plug-in makes.
class HostSite : public IHostEnvironment {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IHostEnvironment)) {
      *ppv = static_cast<IHostEnvironment*>(this);
      ++refs;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN handle, BOOL erase) override {
    invalidations.push_back({handle, static_cast<DWORD>(erase)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN handle, DWORD milliseconds) override {
    timers.push_back({handle, milliseconds});
    return S_OK;
  }

  ULONG refs = 1;  // the host's own
  std::vector<std::pair<HPLUGIN, DWORD>> invalidations;
  std::vector<std::pair<HPLUGIN, DWORD>> timers;
};

// A fresh device root per test, and the module loaded into it.
class ModuleHost : public ::testing::Test {
 protected:
  void SetUp() override {
    testplatform::FreshDeviceRoot("e2e");
    if (loadModule_) {
      ASSERT_TRUE(dll_.Load()) << "quorvane.dll, error " << GetLastError();
    }
  }
  void TearDown() override { dll_.Unload(); }

  bool loadModule_ = true;
  ModuleExports dll_;
};
