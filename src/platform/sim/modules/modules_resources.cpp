// Module resources: ELF objects carry no resource section, so hosts and tests register the bytes a
// module would carry. Names and types match as Windows matches them: by id, or by text without
// regard to case, where "#123" stands for id 123.
#include <map>
#include <memory>
#include <mutex>

#include "../device_internal.h"
#include "modules_internal.h"

namespace simdev {
namespace detail {
namespace {

// A name or type: an id, or an upper-cased text.
struct ResourceKey {
  bool isId = false;
  WORD id = 0;
  std::u16string text;
  bool operator<(const ResourceKey& o) const {
    if (isId != o.isId) return isId;
    return isId ? id < o.id : text < o.text;
  }
};

ResourceKey KeyOf(LPCWSTR name) {
  ResourceKey key;
  if (IS_INTRESOURCE(name)) {
    key.isId = true;
    key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    return key;
  }
  if (name[0] == u'#') {
    unsigned long value = 0;
    const WCHAR* p = name + 1;
    while (*p >= u'0' && *p <= u'9' && value <= 0xFFFF) value = value * 10 + static_cast<unsigned long>(*p++ - u'0');
    if (*p == 0 && p != name + 1 && value <= 0xFFFF) {
      key.isId = true;
      key.id = static_cast<WORD>(value);
      return key;
    }
  }
  for (const WCHAR* p = name; *p; ++p) key.text += FoldNameUnit(*p);
  return key;
}

struct Resource {
  std::vector<uint8_t> data;
};

struct Resources {
  std::mutex lock;
  // module -> type -> name -> resource; an HRSRC is the address of its Resource.
  std::map<HMODULE, std::map<ResourceKey, std::map<ResourceKey, std::unique_ptr<Resource>>>> modules;
};

Resources& State() {
  static Resources* resources = new Resources();  // outlives every static destructor
  return *resources;
}

HMODULE ModuleOrProcess(HMODULE module) { return module ? module : ProcessModule(); }

Resource* Live(Resources& r, HRSRC info) {
  for (auto& module : r.modules) {
    for (auto& type : module.second) {
      for (auto& name : type.second) {
        if (reinterpret_cast<HRSRC>(name.second.get()) == info) return name.second.get();
      }
    }
  }
  return nullptr;
}

// What LoadResource answers for empty data: a valid address with nothing behind it.
uint8_t g_emptyData[1];

}  // namespace
}  // namespace detail

void RegisterResource(HMODULE module, LPCWSTR name, LPCWSTR type, const std::vector<uint8_t>& data) {
  if (!name || !type) return;
  detail::Resources& r = detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  auto resource = std::make_unique<detail::Resource>();
  resource->data = data;
  r.modules[detail::ModuleOrProcess(module)][detail::KeyOf(type)][detail::KeyOf(name)] = std::move(resource);
}

void ClearResources() {
  detail::Resources& r = detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  r.modules.clear();
}

}  // namespace simdev

extern "C" HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  simdev::detail::Resources& r = simdev::detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  auto module = r.modules.find(simdev::detail::ModuleOrProcess(hModule));
  if (module == r.modules.end()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  auto type = module->second.find(simdev::detail::KeyOf(lpType));
  if (type == module->second.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto name = type->second.find(simdev::detail::KeyOf(lpName));
  if (name == type->second.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(name->second.get());
}

extern "C" DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
  simdev::detail::Resources& r = simdev::detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  const simdev::detail::Resource* resource = simdev::detail::Live(r, hResInfo);
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(resource->data.size());
}

extern "C" HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
  simdev::detail::Resources& r = simdev::detail::State();
  std::lock_guard<std::mutex> guard(r.lock);
  simdev::detail::Resource* resource = simdev::detail::Live(r, hResInfo);
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return resource->data.empty() ? simdev::detail::g_emptyData : resource->data.data();
}

// Resource memory needs no locking: the handle is the data's address, as on CE.
extern "C" LPVOID LockResource(HGLOBAL hResData) { return hResData; }
