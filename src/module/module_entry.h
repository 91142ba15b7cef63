// What the module's four exports do; exports.cpp only forwards to these, so tests linked with
// the plug-in's objects reach the same code.
#pragma once

#include "platform.h"

HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT ModuleCanUnloadNow();
HRESULT ModuleRegisterServer();
HRESULT ModuleUnregisterServer();
