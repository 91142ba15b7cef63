// Registration of the plug-in class under HKEY_CLASSES_ROOT\CLSID.
#include "module/module_entry.h"

#include "formats/plugin_class.h"

namespace {

const WCHAR kClassName[] = TEXT("Zendrel");
const WCHAR kModuleName[] = TEXT("quorvane.dll");
// The longest path accepted is 260 characters, which leaves one unit for the terminator.
enum { kModulePathCapacity = 261 };

// An existing key is opened rather than refused, so registering again overwrites the earlier
// values.
LONG CreateKey(HKEY parent, LPCWSTR name, HKEY* key) {
  return RegCreateKeyExW(parent, name, 0, const_cast<LPWSTR>(TEXT("")), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, key, nullptr);
}

// units leaves out the terminator, which the stored byte size must include: the 7 letters of
// Zendrel give (7 + 1) * 2 = 16 bytes with a two-byte WCHAR.
LONG SetDefaultText(HKEY key, LPCWSTR text, DWORD units) {
  return RegSetValueExW(key, TEXT(""), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), (units + 1) * sizeof(WCHAR));
}

// Every step up to the first failure; what was written before it stays.
HRESULT WriteEntries(HKEY* classKey, HKEY* serverKey) {
  if (CreateKey(HKEY_CLASSES_ROOT, kPluginClassKey, classKey) != ERROR_SUCCESS) {
    *classKey = nullptr;
    return E_FAIL;
  }
  if (SetDefaultText(*classKey, kClassName, sizeof kClassName / sizeof kClassName[0] - 1) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  if (CreateKey(*classKey, kPluginServerSubkey, serverKey) != ERROR_SUCCESS) {
    *serverKey = nullptr;
    return E_FAIL;
  }
  // The path is taken from the module already loaded under this name; if none is, registration
  // fails with both keys created.
  HMODULE module = GetModuleHandleW(kModuleName);
  if (!module) return E_FAIL;
  WCHAR path[kModulePathCapacity];
  const DWORD length = GetModuleFileNameW(module, path, kModulePathCapacity);
  // A path that filled the whole buffer was cut, and may lack its terminator.
  if (length == 0 || length >= kModulePathCapacity) return E_FAIL;
  path[length] = 0;
  if (SetDefaultText(*serverKey, path, length) != ERROR_SUCCESS) return E_FAIL;
  return S_OK;
}

}  // namespace

HRESULT ModuleRegisterServer() {
  HKEY classKey = nullptr;
  HKEY serverKey = nullptr;
  const HRESULT result = WriteEntries(&classKey, &serverKey);
  // A key that could not be created was reset to null, so only handles really opened are closed,
  // after failure too.
  if (serverKey) RegCloseKey(serverKey);
  if (classKey) RegCloseKey(classKey);
  return result;
}

HRESULT ModuleUnregisterServer() {
  // The subkey goes first, because desktop Windows refuses to delete a key that still has subkeys.
  // A key already absent counts as failure.
  if (RegDeleteKeyW(HKEY_CLASSES_ROOT, kPluginServerKey) != ERROR_SUCCESS) return E_FAIL;
  if (RegDeleteKeyW(HKEY_CLASSES_ROOT, kPluginClassKey) != ERROR_SUCCESS) return E_FAIL;
  return S_OK;
}
