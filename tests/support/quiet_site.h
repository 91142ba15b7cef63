// A host environment that answers its interface and otherwise does nothing: for runs that only
// drive the plug-in (fuzzing, the soak, benchmarks) and look at what it draws, not what it asks.
#pragma once

#include "host/host_contract.h"
#include "platform.h"

namespace testkit {

class QuietSite : public IHostEnvironment {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IHostEnvironment)) {
      *ppv = static_cast<IHostEnvironment*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN, DWORD) override { return S_OK; }
};

}  // namespace testkit
