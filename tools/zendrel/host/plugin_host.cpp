#include "host/plugin_host.h"

#include <algorithm>
#include <cstdio>

#include "device_control.h"
#include "common/errors.h"
#include "formats/plugin_class.h"

namespace zendrel {

std::string HResultText(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

PluginModule::PluginModule() {
  module_ = LoadLibraryW(u"quorvane.dll");
  if (!module_)
    throw InputError("quorvane.dll", 0,
                     "cannot load the plug-in module (looked beside zendrel and in the device's \\Windows); "
                     "build it with ./dev build");
  // Through void*, as the export's real type is not FARPROC's.
  auto find = [&](const char* name) {
    FARPROC p = GetProcAddress(module_, name);
    if (!p) throw InputError("quorvane.dll", 0, std::string("the module does not export ") + name);
    return reinterpret_cast<void*>(p);
  };
  getClassObject_ = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(find("DllGetClassObject"));
  find("DllCanUnloadNow");  // not called by this host, but a module without it is no COM server
  registerServer_ = reinterpret_cast<HRESULT (*)()>(find("DllRegisterServer"));
  unregisterServer_ = reinterpret_cast<HRESULT (*)()>(find("DllUnregisterServer"));
}

PluginModule::~PluginModule() {
  if (module_) FreeLibrary(module_);
}

HRESULT PluginModule::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
  return getClassObject_(clsid, iid, out);
}
HRESULT PluginModule::RegisterServer() const { return registerServer_(); }
HRESULT PluginModule::UnregisterServer() const { return unregisterServer_(); }

PluginHost::PluginHost(const PluginModule& module) : module_(module) {}

PluginHost::~PluginHost() {
  if (plugin_) Destroy();
}

void PluginHost::Create() {
  IClassFactory* factory = nullptr;
  HRESULT hr = module_.GetClassObject(CLSID_PluginZen, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (hr != S_OK || !factory) throw InputError("quorvane.dll", 0, "DllGetClassObject answered " + HResultText(hr));
  hr = factory->CreateInstance(nullptr, IID_IHostPlugin, reinterpret_cast<void**>(&plugin_));
  factory->Release();
  if (hr != S_OK || !plugin_) {
    plugin_ = nullptr;
    throw InputError("quorvane.dll", 0, "CreateInstance(IHostPlugin) answered " + HResultText(hr));
  }
  hr = plugin_->SetSite(static_cast<IHostEnvironment*>(this));
  if (hr != S_OK) throw InputError("quorvane.dll", 0, "SetSite answered " + HResultText(hr));
}

void PluginHost::Initialize(IXMLDOMNode* layoutNode) { plugin_->Initialize(kHandle, layoutNode, nullptr); }

bool PluginHost::LevelsSeconds(DWORD levels, int32_t* seconds) {
  *seconds = 0;
  IBatteryEstimate* estimate = nullptr;
  if (plugin_->QueryInterface(IID_IBatteryEstimate, reinterpret_cast<void**>(&estimate)) != S_OK || !estimate)
    return false;
  LONG value = 0;
  const HRESULT hr = estimate->GetLevelsSeconds(levels, &value);
  estimate->Release();
  *seconds = value;
  return hr == S_OK;
}

void PluginHost::PersistAndStream(IPersistStream** persist, IStream** stream) {
  if (plugin_->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist)) != S_OK || !*persist)
    throw InputError("quorvane.dll", 0, "the plug-in object does not answer IPersistStream");
  CreateStreamOnHGlobal(nullptr, TRUE, stream);
  if (!*stream) {
    (*persist)->Release();
    throw InputError("cannot create a memory stream");
  }
}

std::vector<uint8_t> PluginHost::Save() {
  std::vector<uint8_t> block;
  IPersistStream* persist = nullptr;
  IStream* stream = nullptr;
  PersistAndStream(&persist, &stream);
  persist->Save(stream, TRUE);
  persist->Release();
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  stream->Seek(zero, STREAM_SEEK_END, &end);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  block.resize(static_cast<size_t>(end.QuadPart));
  ULONG read = 0;
  if (!block.empty()) stream->Read(block.data(), static_cast<ULONG>(block.size()), &read);
  block.resize(read);
  stream->Release();
  return block;
}

void PluginHost::Load(const std::vector<uint8_t>& block) {
  IPersistStream* persist = nullptr;
  IStream* stream = nullptr;
  PersistAndStream(&persist, &stream);
  stream->Write(block.data(), static_cast<ULONG>(block.size()), nullptr);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  persist->Load(stream);
  persist->Release();
  stream->Release();
}

void PluginHost::Destroy() {
  if (!plugin_) return;
  plugin_->SetSite(nullptr);
  plugin_->Release();
  plugin_ = nullptr;
  requests_ = Requests();
}

int PluginHost::Height() {
  int height = 0;
  plugin_->GetHeight(&height);
  return height;
}

HRESULT PluginHost::Send(HostEvent* event) {
  // Only the device calls the plug-in makes inside OnEvent are timed, none of the host's own.
  if (!timed_) return plugin_->OnEvent(event);
  simdev::TimeDeviceCalls(true);
  auto start = std::chrono::steady_clock::now();
  HRESULT hr = plugin_->OnEvent(event);
  eventTime_ += std::chrono::steady_clock::now() - start;
  simdev::TimeDeviceCalls(false);
  return hr;
}

HRESULT PluginHost::Paint(HDC hdc, const RECT& rect, bool selected) {
  HostEvent event{};
  event.kind = HOST_EVENT_PAINT;
  event.hdc = hdc;
  event.selected = selected ? TRUE : FALSE;
  event.rect = rect;
  return Send(&event);
}

HRESULT PluginHost::Timer() {
  HostEvent event{};
  event.kind = HOST_EVENT_TIMER;
  return Send(&event);
}

HRESULT PluginHost::Information() {
  HostEvent event{};
  event.kind = HOST_EVENT_INFORMATION;
  return Send(&event);
}

PluginHost::Requests PluginHost::TakeRequests() {
  Requests taken = requests_;
  requests_ = Requests();
  return taken;
}

HRESULT PluginHost::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IHostEnvironment)) {
    *out = static_cast<IHostEnvironment*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG PluginHost::AddRef() { return static_cast<ULONG>(++references_); }

ULONG PluginHost::Release() {
  if (references_ > 0) --references_;
  return static_cast<ULONG>(references_);
}

HRESULT PluginHost::InvalidatePlugin(HPLUGIN, BOOL) {
  ++requests_.invalidations;
  return S_OK;
}

HRESULT PluginHost::SetPluginTimer(HPLUGIN, DWORD milliseconds) {
  requests_.timerArmed = true;
  // As Windows does for SetTimer, a shorter period is raised to the minimum, so the clock moves on.
  if (milliseconds < kTimerMinimumMilliseconds) {
    shortestRaised_ = raisedTimers_++ == 0 ? milliseconds : std::min(shortestRaised_, milliseconds);
  }
  requests_.timerMilliseconds = std::max<DWORD>(milliseconds, kTimerMinimumMilliseconds);
  return S_OK;
}

}  // namespace zendrel
