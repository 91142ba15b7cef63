/*
 * Gives COM a factory for the plug-in's class, and lets the module go once g_moduleCount is back
 * at zero.
 */
#include "module/module_entry.h"

#include <new>

#include "module/ClassFactory.h"
#include "plugin/module_count.h"
#include "formats/plugin_class.h"

HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGUID(clsid, CLSID_PluginZen)) {
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  // A new factory for every call; none is shared.
  ClassFactory* factory = new (std::nothrow) ClassFactory();
  if (!factory) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
  const HRESULT result = FAILED(factory->QueryInterface(riid, ppv)) ? E_NOINTERFACE : S_OK;
  // Drops the creator's reference: the caller's remains after success, and after a refusal the
  // factory deletes itself here.
  factory->Release();
  return result;
}

HRESULT ModuleCanUnloadNow() { return g_moduleCount == 0 ? S_OK : S_FALSE; }
