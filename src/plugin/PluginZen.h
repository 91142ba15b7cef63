// The plug-in object: the home-screen plug-in interface (which is also its IUnknown and its
// IObjectWithSite), IPersistStream and IBatteryEstimate, on one reference count kept in the
// state record.
#pragma once

#include "battery/plugin_state.h"
#include "host/host_contract.h"
#include "image/ImageSurface.h"
#include "platform.h"

class PluginZen : public IHostPlugin, public IPersistStream, public IBatteryEstimate {
 public:
  PluginZen();
  PluginZen(const PluginZen&) = delete;
  PluginZen& operator=(const PluginZen&) = delete;

  // IUnknown, shared by both parts.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IObjectWithSite.
  HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
  HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) override;

  // IHostPlugin.
  HRESULT STDMETHODCALLTYPE Initialize(HPLUGIN handle, IXMLDOMNode* layoutNode, IUnknown* reserved) override;
  HRESULT STDMETHODCALLTYPE GetHeight(int* height) override;
  HRESULT STDMETHODCALLTYPE GetSelectability(BOOL* selectable) override;
  HRESULT STDMETHODCALLTYPE OnEvent(HostEvent* event) override;

  // IPersistStream.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

  // IBatteryEstimate.
  HRESULT STDMETHODCALLTYPE GetLevelsSeconds(DWORD levels, LONG* seconds) override;

  PluginState& State() { return m_state; }
  IHostEnvironment* Site() const { return m_site; }

  // Construction and destruction report here; the routine keeps nothing.
  static void Trace(LPCWSTR text);

 protected:
  // Last in the table of the IHostPlugin part; reached only through Release.
  virtual ~PluginZen();

 private:
  PluginState m_state;
  IHostEnvironment* m_site = nullptr;
  ImageSurface m_background;
};
