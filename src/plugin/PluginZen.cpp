#include "plugin/PluginZen.h"

#include "battery/banded_tracking.h"
#include "battery/estimator.h"
#include "battery/persist_block.h"
#include "display/event_handling.h"
#include "plugin/module_count.h"
#include "formats/plugin_class.h"
#include "settings/layout_settings.h"

// Every field that neither construction nor Initialize writes (the two flags, the background
// settings, the margins and the format) has its construction value as a default member
// initializer of PluginState, so a Load before any Initialize works on defined values.
PluginZen::PluginZen() {
  ++g_moduleCount;
  Trace(TEXT("PluginZen::Constructor called \r\n"));
}

PluginZen::~PluginZen() {
  --g_moduleCount;
  Trace(TEXT("PluginZen::Destructor called \r\n"));
  // A host that releases the object without SetSite(NULL) first gets its environment back.
  if (m_site) {
    m_site->Release();
    m_site = nullptr;
  }
}

void PluginZen::Trace(LPCWSTR) {}

HRESULT PluginZen::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Compared in this order: the three identifiers of the host part, then the two of persistence.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IObjectWithSite) ||
      IsEqualGUID(riid, IID_IHostPlugin)) {
    *ppv = static_cast<IHostPlugin*>(this);
  } else if (IsEqualGUID(riid, IID_IPersist) || IsEqualGUID(riid, IID_IPersistStream)) {
    *ppv = static_cast<IPersistStream*>(this);
  } else if (IsEqualGUID(riid, IID_IBatteryEstimate)) {
    // Answered in either mode, so the set of interfaces stays the same for the object's life.
    *ppv = static_cast<IBatteryEstimate*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ++m_state.m_refCount;
  return S_OK;
}

ULONG PluginZen::AddRef() { return static_cast<ULONG>(++m_state.m_refCount); }

ULONG PluginZen::Release() {
  const LONG count = --m_state.m_refCount;
  if (count > 0) return static_cast<ULONG>(count);
  delete this;
  return 0;
}

HRESULT PluginZen::SetSite(IUnknown* site) {
  if (m_site) {
    m_site->Release();
    m_site = nullptr;
  }
  if (site) return site->QueryInterface(IID_IHostEnvironment, reinterpret_cast<void**>(&m_site));
  return S_OK;
}

HRESULT PluginZen::GetSite(REFIID riid, void** ppvSite) {
  if (!ppvSite) return E_POINTER;
  if (!m_site) return E_FAIL;
  return m_site->QueryInterface(riid, ppvSite);
}

HRESULT PluginZen::Initialize(HPLUGIN handle, IXMLDOMNode* layoutNode, IUnknown*) {
  // A new background path brings its picture at the next paint; the same one loads nothing again.
  WCHAR previous[kPathCapacity];
  StringCchCopyW(previous, kPathCapacity, m_state.m_backgroundPath);
  const HRESULT result = InitializeFromLayout(m_state, handle, layoutNode);
  if (wcscmp(previous, m_state.m_backgroundPath) != 0) m_state.m_reloadBackground = 1;
  return result;
}

HRESULT PluginZen::GetHeight(int* height) {
  if (!height) return E_POINTER;
  *height = m_state.m_height;
  return S_OK;
}

HRESULT PluginZen::GetSelectability(BOOL* selectable) {
  if (!selectable) return E_POINTER;
  *selectable = TRUE;
  return S_OK;
}

HRESULT PluginZen::OnEvent(HostEvent* event) { return HandleEvent(m_state, m_site, m_background, event); }

HRESULT PluginZen::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = CLSID_PluginZen;
  return S_OK;
}

HRESULT PluginZen::IsDirty() { return S_OK; }

HRESULT PluginZen::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  // The stream overwrites only what it delivers; the rest keeps the current values, and reading
  // the image back terminates every text whatever the stream sent.
  BYTE block[kPersistBlockSize];
  WritePersistBlock(m_state, block);
  stream->Read(block, kPersistBlockSize, nullptr);
  ReadPersistBlock(m_state, block);
  StartTracking(m_state, false);
  if (UsesBandedEstimator(m_state)) StartBandedTracking(m_state);
  m_state.m_timerArmed = 0;
  m_state.m_reloadBackground = 1;
  return S_OK;
}

HRESULT PluginZen::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  BYTE block[kPersistBlockSize];
  WritePersistBlock(m_state, block);
  stream->Write(block, kPersistBlockSize, nullptr);
  return S_OK;
}

HRESULT PluginZen::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->u.LowPart = 0;
  size->u.HighPart = 0;
  return S_OK;
}

HRESULT PluginZen::GetLevelsSeconds(DWORD levels, LONG* seconds) {
  if (!seconds) return E_POINTER;
  // Without the banded mode there is no estimate by levels.
  if (!UsesBandedEstimator(m_state)) {
    *seconds = 0;
    return S_FALSE;
  }
  const bool known = BandedLevelsSeconds(m_state.m_banded, m_state.m_currentPercent, m_state.m_acLineStatus != 0,
                                         levels, *seconds);
  return known ? S_OK : S_FALSE;
}
