// How a Windows host creates the object through COM: the registration names no ThreadingModel, so
// the object lives in the main single-threaded apartment, and a host creates it on its user-
// interface thread. Win32 only: the device has no apartments and its home screen calls the exports.
#include <objbase.h>

#include "module_host.h"

namespace {

using Apartments = ModuleHost;

HRESULT CreateThroughCom(DWORD apartment, IHostPlugin** plugin) {
  *plugin = nullptr;
  CoInitializeEx(nullptr, apartment);
  const HRESULT hr = CoCreateInstance(CLSID_PluginZen, nullptr, CLSCTX_INPROC_SERVER, IID_IHostPlugin,
                                      reinterpret_cast<void**>(plugin));
  return hr;
}

TEST_F(Apartments, TheUserInterfaceThreadCreatesTheObject) {
  ASSERT_EQ(dll_.registerServer(), S_OK);
  IHostPlugin* plugin = nullptr;
  ASSERT_EQ(CreateThroughCom(COINIT_APARTMENTTHREADED, &plugin), S_OK);
  int height = 0;
  EXPECT_EQ(plugin->GetHeight(&height), S_OK);
  EXPECT_EQ(plugin->Release(), 0u);
  CoUninitialize();
  EXPECT_EQ(dll_.unregisterServer(), S_OK);
}

}  // namespace
