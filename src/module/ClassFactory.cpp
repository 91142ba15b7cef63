/*
 * Serves COM's requests for plug-in objects: CreateInstance builds one and hands it out through
 * the object's own QueryInterface, and LockServer holds the module in memory through the shared
 * g_moduleCount.
 */
#include "module/ClassFactory.h"

#include <new>

#include "plugin/module_count.h"
#include "plugin/PluginZen.h"

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    ++m_refCount;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG ClassFactory::Release() {
  // The count starts at one for the creator, so a factory nobody else took is deleted by its
  // creator's Release.
  const LONG count = --m_refCount;
  if (count > 0) return static_cast<ULONG>(count);
  delete this;
  return 0;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  PluginZen* object = new (std::nothrow) PluginZen();
  if (!object) return E_OUTOFMEMORY;
  // A refusal is reported as E_NOINTERFACE, whatever failure code the object gave.
  const HRESULT result = FAILED(object->QueryInterface(riid, ppv)) ? E_NOINTERFACE : S_OK;
  // The caller now holds the only reference, or, after a refusal, the object is gone.
  object->Release();
  return result;
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++g_moduleCount;
  } else {
    --g_moduleCount;
  }
  return S_OK;
}
