// The module's four exports, the only names it shows.
#include "module/module_entry.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return ModuleGetClassObject(rclsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return ModuleRegisterServer(); }

STDAPI DllUnregisterServer() { return ModuleUnregisterServer(); }
