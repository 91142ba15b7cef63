// Modules: shared objects loaded with dlopen behind opaque HMODULE values. Names are compared
// without regard to case, as the device compares file names.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "../device_internal.h"
#include "modules_internal.h"

namespace simdev {
namespace detail {
namespace {

constexpr DWORD kErrorBadExeFormat = 193;
// Spaced like module bases, so no handle looks like a resource id.
constexpr uintptr_t kProcessModule = 0x00010000;
constexpr uintptr_t kModuleStep = 0x00010000;

struct Module {
  uintptr_t handle = 0;
  std::string hostPath;     // resolved, without links
  void* library = nullptr;  // our dlopen reference; null for a module someone else loaded
  int loadCount = 0;        // LoadLibraryW calls not yet matched by FreeLibrary
};

struct Modules {
  std::mutex lock;
  std::vector<Module> list;
  uintptr_t nextHandle = kProcessModule + kModuleStep;
};

Modules& State() {
  static Modules* modules = new Modules();  // outlives every static destructor
  return *modules;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string ExecutablePath() {
  static const std::string path = RealPath("/proc/self/exe");
  return path;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// As LoadLibrary does: a name without an extension means a .dll; a trailing dot means none.
std::u16string WithDefaultExtension(std::u16string name) {
  const size_t slash = name.find_last_of(u"\\/");
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return name + u".dll";
  if (dot + 1 == name.size()) name.pop_back();
  return name;
}

bool HasFolder(const std::u16string& name) { return name.find_first_of(u"\\/") != std::u16string::npos; }

// A file in a host folder whose name matches without regard to case.
std::string FindInFolder(const std::string& folder, const std::u16string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::string();
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (NamesEqual(FromUtf8(entry->d_name), name)) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The device path of a module: inside the root as it lies there, otherwise in \Windows, where
// the device keeps the modules of its ROM; no host path ever shows.
std::u16string DevicePathOf(const std::string& hostPath) {
  const std::string root = RealPath(RootFolder());
  if (!root.empty() && hostPath.size() > root.size() && hostPath.compare(0, root.size(), root) == 0 &&
      hostPath[root.size()] == '/') {
    std::u16string path = FromUtf8(hostPath.substr(root.size()));
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  }
  return u"\\Windows\\" + FromUtf8(BaseName(hostPath));
}

Module* FindByHandle(Modules& m, HMODULE module) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(module);
  for (Module& entry : m.list) {
    if (entry.handle == value) return &entry;
  }
  return nullptr;
}

Module* FindByPath(Modules& m, const std::string& hostPath) {
  for (Module& entry : m.list) {
    if (entry.hostPath == hostPath) return &entry;
  }
  return nullptr;
}

// Shared objects mapped into the process now, whoever loaded them.
std::vector<std::string> MappedObjects() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0]) {
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &paths);
  return paths;
}

// Forgets modules that someone else loaded and has since unloaded.
void DropUnmapped(Modules& m, const std::vector<std::string>& mapped) {
  m.list.erase(std::remove_if(m.list.begin(), m.list.end(),
                              [&](const Module& entry) {
                                if (entry.library) return false;
                                for (const std::string& path : mapped) {
                                  if (RealPath(path) == entry.hostPath) return false;
                                }
                                return true;
                              }),
               m.list.end());
}

// The host file a LoadLibraryW name stands for, or "" with the error to set.
std::string LocateModule(const std::u16string& name, DWORD* error) {
  *error = ERROR_MOD_NOT_FOUND;
  if (HasFolder(name)) {
    ResolvedPath resolved;
    DWORD pathError = 0;
    if (!ResolveDevicePath(name.c_str(), &resolved, &pathError) || !resolved.exists || resolved.isDirectory) {
      return std::string();
    }
    return RealPath(resolved.host);
  }
  std::string found = FindInFolder(FolderOf(ExecutablePath()), name);
  if (found.empty()) {
    ResolvedPath resolved;
    DWORD pathError = 0;
    const std::u16string inWindows = u"\\Windows\\" + name;
    if (ResolveDevicePath(inWindows.c_str(), &resolved, &pathError) && resolved.exists && !resolved.isDirectory) {
      found = resolved.host;
    }
  }
  return found.empty() ? std::string() : RealPath(found);
}

}  // namespace

HMODULE ProcessModule() { return reinterpret_cast<HMODULE>(kProcessModule); }

}  // namespace detail
}  // namespace simdev

using simdev::detail::Module;
using simdev::detail::Modules;

extern "C" HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (!lpLibFileName || !lpLibFileName[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string name = simdev::detail::WithDefaultExtension(lpLibFileName);
  Modules& m = simdev::detail::State();
  std::lock_guard<std::mutex> guard(m.lock);

  DWORD error = 0;
  const std::string hostPath = simdev::detail::LocateModule(name, &error);
  if (hostPath.empty()) {
    SetLastError(error);
    return nullptr;
  }
  if (Module* loaded = simdev::detail::FindByPath(m, hostPath)) {
    if (loaded->library) {
      ++loaded->loadCount;
      return reinterpret_cast<HMODULE>(loaded->handle);
    }
  }
  void* library = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    SetLastError(simdev::detail::kErrorBadExeFormat);
    return nullptr;
  }
  Module* entry = simdev::detail::FindByPath(m, hostPath);
  if (!entry) {
    m.list.push_back(Module());
    entry = &m.list.back();
    entry->handle = m.nextHandle;
    m.nextHandle += simdev::detail::kModuleStep;
    entry->hostPath = hostPath;
  }
  entry->library = library;
  entry->loadCount = 1;
  return reinterpret_cast<HMODULE>(entry->handle);
}

extern "C" BOOL FreeLibrary(HMODULE hLibModule) {
  if (hLibModule == simdev::detail::ProcessModule()) return TRUE;
  Modules& m = simdev::detail::State();
  std::lock_guard<std::mutex> guard(m.lock);
  Module* entry = simdev::detail::FindByHandle(m, hLibModule);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A module found by name but loaded by someone else holds no reference of ours to give back.
  if (!entry->library) return TRUE;
  if (--entry->loadCount > 0) return TRUE;
  void* library = entry->library;
  const uintptr_t handle = entry->handle;
  m.list.erase(std::remove_if(m.list.begin(), m.list.end(), [&](const Module& e) { return e.handle == handle; }),
               m.list.end());
  dlclose(library);
  return TRUE;
}

extern "C" FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  // ELF objects have no ordinals.
  if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = nullptr;
  if (hModule == nullptr || hModule == simdev::detail::ProcessModule()) {
    symbol = dlsym(RTLD_DEFAULT, lpProcName);
  } else {
    Modules& m = simdev::detail::State();
    std::lock_guard<std::mutex> guard(m.lock);
    Module* entry = simdev::detail::FindByHandle(m, hModule);
    if (!entry) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (entry->library) {
      symbol = dlsym(entry->library, lpProcName);
    } else if (void* library = dlopen(entry->hostPath.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      symbol = dlsym(library, lpProcName);
      dlclose(library);
    }
  }
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return simdev::detail::ProcessModule();
  const std::u16string name = simdev::detail::WithDefaultExtension(lpModuleName);
  const bool byPath = simdev::detail::HasFolder(name);
  auto matches = [&](const std::string& hostPath) {
    return byPath ? simdev::detail::NamesEqual(simdev::detail::DevicePathOf(hostPath), name)
                  : simdev::detail::NamesEqual(simdev::FromUtf8(simdev::detail::BaseName(hostPath)), name);
  };
  if (matches(simdev::detail::ExecutablePath())) return simdev::detail::ProcessModule();

  Modules& m = simdev::detail::State();
  std::lock_guard<std::mutex> guard(m.lock);
  const std::vector<std::string> mapped = simdev::detail::MappedObjects();
  simdev::detail::DropUnmapped(m, mapped);
  for (const Module& entry : m.list) {
    if (matches(entry.hostPath)) return reinterpret_cast<HMODULE>(entry.handle);
  }
  // Loaded by plain dlopen or at start-up: give it a handle of its own from now on.
  for (const std::string& path : mapped) {
    const std::string hostPath = simdev::detail::RealPath(path);
    if (hostPath.empty() || !matches(hostPath)) continue;
    Module entry;
    entry.handle = m.nextHandle;
    m.nextHandle += simdev::detail::kModuleStep;
    entry.hostPath = hostPath;
    m.list.push_back(entry);
    return reinterpret_cast<HMODULE>(entry.handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

extern "C" DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (hModule == nullptr || hModule == simdev::detail::ProcessModule()) {
    path = simdev::detail::DevicePathOf(simdev::detail::ExecutablePath());
  } else {
    Modules& m = simdev::detail::State();
    std::lock_guard<std::mutex> guard(m.lock);
    Module* entry = simdev::detail::FindByHandle(m, hModule);
    if (!entry) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = simdev::detail::DevicePathOf(entry->hostPath);
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // As on CE (and desktop Windows XP): a path that does not fit is cut to nSize units with no
  // terminator, and the answer is nSize.
  if (path.size() >= nSize) {
    std::copy(path.begin(), path.begin() + nSize, lpFilename);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::copy(path.begin(), path.end(), lpFilename);
  lpFilename[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}
