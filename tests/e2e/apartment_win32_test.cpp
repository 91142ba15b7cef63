// How a Windows host creates the object through COM: the registration names no ThreadingModel, so
// the object lives in the main single-threaded apartment, and a host creates it on its user-
// interface thread. Win32 only: the device has no apartments and its home screen calls the exports.
#include <objbase.h>

#include "conformance/home_screen.h"

namespace {

using contract::IPlugin;

class Apartments : public conformance::HomeScreen {
 protected:
  Apartments() { area_ = "e2e"; }
};

HRESULT CreateThroughCom(DWORD apartment, IPlugin** plugin) {
  *plugin = nullptr;
  CoInitializeEx(nullptr, apartment);
  const HRESULT hr = CoCreateInstance(contract::kClassId, nullptr, CLSCTX_INPROC_SERVER, contract::kIidHostPlugin,
                                      reinterpret_cast<void**>(plugin));
  return hr;
}

TEST_F(Apartments, TheUserInterfaceThreadCreatesTheObject) {
  ASSERT_EQ(dll_.registerServer(), S_OK);
  IPlugin* plugin = nullptr;
  ASSERT_EQ(CreateThroughCom(COINIT_APARTMENTTHREADED, &plugin), S_OK);
  int height = 0;
  EXPECT_EQ(plugin->GetHeight(&height), S_OK);
  EXPECT_EQ(plugin->Release(), 0u);
  CoUninitialize();
  EXPECT_EQ(dll_.unregisterServer(), S_OK);
}

struct Attempt {
  HRESULT hr = E_PENDING;
};

DWORD WINAPI CreateFromTheMultithreadedApartment(void* parameter) {
  Attempt* attempt = static_cast<Attempt*>(parameter);
  IPlugin* plugin = nullptr;
  attempt->hr = CreateThroughCom(COINIT_MULTITHREADED, &plugin);
  if (plugin != nullptr) plugin->Release();
  CoUninitialize();
  return 0;
}

// Waits for thread at most milliseconds while dispatching this thread's messages: COM asks the
// main apartment for the object by a message to it, which a plain wait would never read.
bool WaitDispatching(HANDLE thread, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= milliseconds) return false;
    const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, milliseconds - spent, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

// A host thread in the multithreaded apartment gets the object made in the main single-threaded
// apartment (this thread), and no proxy exists for its interface: E_NOINTERFACE. A plain wait on
// the host thread here is a deadlock (the creation waits for this thread's messages); the wait
// is bounded, so a fault shows as a failure, never as a hang.
TEST_F(Apartments, AMultithreadedHostGetsNoInterface) {
  ASSERT_EQ(dll_.registerServer(), S_OK);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Attempt attempt;
  HANDLE thread = CreateThread(nullptr, 0, CreateFromTheMultithreadedApartment, &attempt, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const DWORD kBound = 20000;
  const bool answered = WaitDispatching(thread, kBound);
  if (!answered) TerminateThread(thread, 1);
  CloseHandle(thread);
  CoUninitialize();
  ASSERT_TRUE(answered) << "no answer from the host thread in " << kBound << " ms";
  EXPECT_EQ(attempt.hr, E_NOINTERFACE) << "saw 0x" << std::hex << attempt.hr;
  EXPECT_EQ(dll_.unregisterServer(), S_OK);
}

}  // namespace
