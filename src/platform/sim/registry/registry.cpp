// The registry: the four roots as one tree in memory, loaded from "\registry.reg" in the device
// root at the first call after the root is set, and written back whole after every change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "../device_internal.h"
#include "registry_internal.h"

namespace simdev {
namespace detail {
namespace {

// Key names are at most 255 units, as on Windows.
constexpr size_t kMaxKeyNameUnits = 255;

struct Registry {
  std::mutex lock;
  std::string loadedRoot;
  std::string refused;  // "PATH:LINE: why" for a section of the file the tree could not take
  std::shared_ptr<RegKey> roots[kRegRootCount];
  std::map<uintptr_t, std::shared_ptr<RegKey>> handles;
  uintptr_t nextHandle = 0x1000;
};

Registry& State() {
  static Registry* registry = new Registry();  // outlives every static destructor
  return *registry;
}

std::string FilePathFor(const std::string& root) { return root + "/registry.reg"; }

void Reset(Registry& r) {
  for (auto& root : r.roots) root = std::make_shared<RegKey>();
  r.handles.clear();
}

// The registry of the root now in force; a new root brings its own file.
void EnsureLoaded(Registry& r) {
  const std::string root = RootFolder();
  if (r.roots[0] && root == r.loadedRoot) return;
  Reset(r);
  r.loadedRoot = root;
  r.refused.clear();
  // A link there is not followed and anything but a regular file is not read: the device has none.
  const int fd = ::open(FilePathFor(root).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  std::string refused;
  ParseRegedit4(text, r.roots, &refused);
  if (!refused.empty()) r.refused = FilePathFor(root) + ":" + refused;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Through a temporary file and a rename, so a crash in the middle leaves the previous file.
void Persist(Registry& r) {
  // A file holding what the tree could not take is left as it is, not written back without it.
  if (!r.refused.empty()) return;
  const std::string path = FilePathFor(r.loadedRoot);
  const std::string temp = path + ".tmp";
  // Made afresh, never through a link left there; the rename then replaces the name itself.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = WriteAll(fd, FormatRegedit4(r.roots)) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

int PredefinedIndex(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return 0;
  if (key == HKEY_CURRENT_USER) return 1;
  if (key == HKEY_LOCAL_MACHINE) return 2;
  if (key == HKEY_USERS) return 3;
  return -1;
}

// The key a handle names, or null with the error to answer.
std::shared_ptr<RegKey> KeyOf(Registry& r, HKEY key, LONG* error) {
  const int root = PredefinedIndex(key);
  if (root >= 0) return r.roots[root];
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == r.handles.end()) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (it->second->deleted) {
    *error = ERROR_KEY_DELETED;
    return nullptr;
  }
  return it->second;
}

// Splits a subkey path at its backslashes; empty parts (doubled or trailing backslashes) are
// passed over.
bool SplitSubKey(LPCWSTR subKey, std::vector<std::u16string>* parts) {
  parts->clear();
  if (!subKey) return true;
  std::u16string part;
  for (const WCHAR* p = subKey;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (!part.empty()) {
        if (part.size() > kMaxKeyNameUnits) return false;
        parts->push_back(part);
      }
      part.clear();
      if (*p == 0) break;
      continue;
    }
    // The file is line-based; Windows would take a line break in a name, this device does not.
    if (*p == u'\r' || *p == u'\n') return false;
    part += *p;
  }
  return true;
}

HKEY NewHandle(Registry& r, const std::shared_ptr<RegKey>& key) {
  const uintptr_t value = r.nextHandle;
  r.nextHandle += 4;
  r.handles[value] = key;
  return reinterpret_cast<HKEY>(value);
}

void MarkDeleted(RegKey& top) {
  std::vector<RegKey*> stack = {&top};
  while (!stack.empty()) {
    RegKey* key = stack.back();
    stack.pop_back();
    key->deleted = true;
    for (auto& child : key->children) stack.push_back(child.second.get());
  }
}

std::u16string ValueNameOf(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

// Copies a name with its terminator into a buffer of *units; answers ERROR_MORE_DATA when it
// does not fit, and sets *units to the length without the terminator on success.
LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD units) {
  if (!out || !units) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *units) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *units = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The query rule shared by RegQueryValueExW and RegEnumValueW: without a buffer only the size is
// answered; a buffer too small gets ERROR_MORE_DATA and the size needed.
LONG CopyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD bytes) {
  if (data && !bytes) return ERROR_INVALID_PARAMETER;
  if (type) *type = v.type;
  if (!bytes) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(v.data.size());
  if (data) {
    if (*bytes < size) {
      *bytes = size;
      return ERROR_MORE_DATA;
    }
    std::copy(v.data.begin(), v.data.end(), data);
  }
  *bytes = size;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace detail

std::string RegistryFilePath() {
  detail::Registry& r = detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  detail::EnsureLoaded(r);
  return detail::FilePathFor(r.loadedRoot);
}

std::string RegistryFileRefusal() {
  detail::Registry& r = detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  detail::EnsureLoaded(r);
  return r.refused;
}

std::string RegistryText() {
  detail::Registry& r = detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  detail::EnsureLoaded(r);
  return detail::FormatRegedit4(r.roots);
}

}  // namespace simdev

using simdev::detail::RegKey;
using simdev::detail::RegValue;
using simdev::detail::Registry;

namespace {

// Every call on a key: the registry locked and loaded, and the key its handle names.
struct KeyCall {
  explicit KeyCall(HKEY hKey)
      : registry(simdev::detail::State()), guard(registry.lock) {
    simdev::detail::EnsureLoaded(registry);
    key = simdev::detail::KeyOf(registry, hKey, &error);
  }
  Registry& registry;
  std::lock_guard<std::mutex> guard;
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<RegKey> key;
};

}  // namespace

extern "C" LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
                                LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  // CE keeps every key: REG_OPTION_VOLATILE is accepted and has no effect.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  KeyCall call(hKey);
  if (!call.key) return call.error;
  Registry& r = call.registry;
  std::shared_ptr<RegKey>& key = call.key;
  std::vector<std::u16string> parts;
  if (!simdev::detail::SplitSubKey(lpSubKey, &parts)) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<RegKey> current = key;
  if (current->depth + parts.size() > simdev::detail::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
  bool created = false;
  for (const std::u16string& part : parts) {
    const std::u16string folded = simdev::detail::FoldKeyName(part);
    auto it = current->children.find(folded);
    if (it == current->children.end()) {
      auto made = std::make_shared<RegKey>();
      made->name = part;
      made->depth = current->depth + 1;
      current->children[folded] = made;
      current = made;
      created = true;
    } else {
      current = it->second;
    }
  }
  *phkResult = simdev::detail::NewHandle(r, current);
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  if (created) simdev::detail::Persist(r);
  return ERROR_SUCCESS;
}

extern "C" LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  KeyCall call(hKey);
  if (!call.key) return call.error;
  Registry& r = call.registry;
  std::shared_ptr<RegKey>& key = call.key;
  std::vector<std::u16string> parts;
  if (!simdev::detail::SplitSubKey(lpSubKey, &parts)) return ERROR_FILE_NOT_FOUND;
  std::shared_ptr<RegKey> current = key;
  for (const std::u16string& part : parts) {
    auto it = current->children.find(simdev::detail::FoldKeyName(part));
    if (it == current->children.end()) return ERROR_FILE_NOT_FOUND;
    current = it->second;
  }
  *phkResult = simdev::detail::NewHandle(r, current);
  return ERROR_SUCCESS;
}

extern "C" LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                               DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  KeyCall call(hKey);
  if (!call.key) return call.error;
  Registry& r = call.registry;
  std::shared_ptr<RegKey>& key = call.key;
  const std::u16string name = simdev::detail::ValueNameOf(lpValueName);
  RegValue* value = key->FindValue(name);
  if (!value) {
    key->values.push_back(RegValue());
    value = &key->values.back();
    value->name = name;
  }
  value->type = dwType;
  value->data.assign(lpData, lpData + cbData);
  simdev::detail::Persist(r);
  return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                 LPDWORD lpcbData) {
  KeyCall call(hKey);
  if (!call.key) return call.error;
  std::shared_ptr<RegKey>& key = call.key;
  const RegValue* value = key->FindValue(simdev::detail::ValueNameOf(lpValueName));
  if (!value) return ERROR_FILE_NOT_FOUND;
  return simdev::detail::CopyData(*value, lpType, lpData, lpcbData);
}

extern "C" LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                              LPDWORD lpcchClass, void*) {
  KeyCall call(hKey);
  if (!call.key) return call.error;
  std::shared_ptr<RegKey>& key = call.key;
  if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  auto it = key->children.begin();
  std::advance(it, dwIndex);
  const LONG result = simdev::detail::CopyName(it->second->name, lpName, lpcchName);
  if (result == ERROR_SUCCESS && lpClass && lpcchClass) {
    // Keys carry no class here.
    if (*lpcchClass) lpClass[0] = 0;
    *lpcchClass = 0;
  }
  return result;
}

extern "C" LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                              LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  KeyCall call(hKey);
  if (!call.key) return call.error;
  std::shared_ptr<RegKey>& key = call.key;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = key->values[dwIndex];
  const LONG result = simdev::detail::CopyName(value.name, lpValueName, lpcchValueName);
  if (result != ERROR_SUCCESS) return result;
  return simdev::detail::CopyData(value, lpType, lpData, lpcbData);
}

extern "C" LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  KeyCall call(hKey);
  if (!call.key) return call.error;
  Registry& r = call.registry;
  std::shared_ptr<RegKey>& key = call.key;
  std::vector<std::u16string> parts;
  if (!simdev::detail::SplitSubKey(lpSubKey, &parts)) return ERROR_FILE_NOT_FOUND;
  // The roots themselves cannot be deleted; a key with an empty subkey name is itself.
  if (parts.empty()) return ERROR_ACCESS_DENIED;
  RegKey* parent = key.get();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = parent->FindChild(parts[i]);
    if (!parent) return ERROR_FILE_NOT_FOUND;
  }
  auto it = parent->children.find(simdev::detail::FoldKeyName(parts.back()));
  if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
  simdev::detail::MarkDeleted(*it->second);
  parent->children.erase(it);
  simdev::detail::Persist(r);
  return ERROR_SUCCESS;
}

extern "C" LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  KeyCall call(hKey);
  if (!call.key) return call.error;
  Registry& r = call.registry;
  std::shared_ptr<RegKey>& key = call.key;
  const std::u16string folded = simdev::detail::FoldKeyName(simdev::detail::ValueNameOf(lpValueName));
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (simdev::detail::FoldKeyName(it->name) == folded) {
      key->values.erase(it);
      simdev::detail::Persist(r);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

extern "C" LONG RegCloseKey(HKEY hKey) {
  if (simdev::detail::PredefinedIndex(hKey) >= 0) return ERROR_SUCCESS;
  Registry& r = simdev::detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  simdev::detail::EnsureLoaded(r);
  // A handle to a deleted key still closes.
  return r.handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
