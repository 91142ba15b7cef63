// Modules and their resources through the API. A system library copied into the device's
// \Windows folder stands for a module the device carries.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "registry/fresh_device.h"
#include "platform.h"

namespace {

// Where the process found zlib (libpng needs it, so it is always mapped).
std::string MappedZlib() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/libz.so")) {
          *static_cast<std::string*>(out) = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

std::u16string FileNameOf(HMODULE module) {
  WCHAR path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH + 1);
  return n ? std::u16string(path, n) : std::u16string();
}

class ModulesTest : public FreshDevice {
 protected:
  void SetUp() override {
    FreshDevice::SetUp();
    const std::string zlib = MappedZlib();
    ASSERT_FALSE(zlib.empty());
    std::filesystem::copy_file(zlib, root_ + "/Windows/ZLib1.dll");
  }
};

TEST_F(ModulesTest, TheProcessAndModulesMappedAtStartUp) {
  HMODULE process = GetModuleHandleW(nullptr);
  EXPECT_NE(process, nullptr);
  EXPECT_EQ(FileNameOf(nullptr), u"\\Windows\\test_modules") << "outside the root: shown in \\Windows";
  EXPECT_EQ(GetModuleHandleW(u"TEST_MODULES."), process) << "the process by its own name";

  // The device's system library, found by name without regard to case though no LoadLibraryW
  // loaded it.
  HMODULE cesim = GetModuleHandleW(u"LIBCESIM.SO");
  ASSERT_NE(cesim, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"libcesim.so"), cesim) << "the same handle every time";
  EXPECT_EQ(FileNameOf(cesim), u"\\Windows\\libcesim.so");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(cesim, "RegCloseKey")), reinterpret_cast<void*>(&RegCloseKey));
  EXPECT_EQ(FreeLibrary(cesim), TRUE) << "nothing of ours to give back";

  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"quorvane-absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, LoadingByNameByPathAndFreeing) {
  HMODULE byName = LoadLibraryW(u"zlib1");  // no extension: .dll is meant
  ASSERT_NE(byName, nullptr) << "error " << GetLastError();
  EXPECT_EQ(LoadLibraryW(u"\\WINDOWS\\zlib1.DLL"), byName) << "one module, counted twice";
  EXPECT_EQ(GetModuleHandleW(u"ZLIB1.DLL"), byName);
  EXPECT_EQ(GetModuleHandleW(u"\\Windows\\zlib1.dll"), byName) << "by its device path";
  EXPECT_EQ(FileNameOf(byName), u"\\Windows\\ZLib1.dll") << "inside the root: the device path as it lies";

  typedef const char* (*VersionFn)();
  VersionFn version = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(GetProcAddress(byName, "zlibVersion")));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version()[0], '1');
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(byName, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(byName, reinterpret_cast<LPCSTR>(1)), nullptr) << "no ordinals";

  EXPECT_EQ(FreeLibrary(byName), TRUE);
  EXPECT_EQ(GetModuleHandleW(u"zlib1.dll"), byName) << "still loaded once";
  EXPECT_EQ(FreeLibrary(byName), TRUE);
  SetLastError(0);
  EXPECT_EQ(FreeLibrary(byName), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(FileNameOf(byName), u"");
}

// A module loaded with plain dlopen, as a host may load it, is found by name while it is mapped
// and forgotten once it is gone.
TEST_F(ModulesTest, ModulesLoadedOutsideLoadLibraryAreFoundWhileMapped) {
  void* plain = dlopen((root_ + "/Windows/ZLib1.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plain, nullptr) << dlerror();
  HMODULE found = GetModuleHandleW(u"zlib1.DLL");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FileNameOf(found), u"\\Windows\\ZLib1.dll");
  EXPECT_NE(GetProcAddress(found, "zlibVersion"), nullptr);
  dlclose(plain);
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"zlib1.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, LoadFailures) {
  {
    std::ofstream out(root_ + "/Windows/text.dll");
    out << "not a module";
  }
  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"absent.dll", ERROR_MOD_NOT_FOUND},
      {u"\\Windows\\absent.dll", ERROR_MOD_NOT_FOUND},
      {u"\\Windows", ERROR_MOD_NOT_FOUND},
      {u"\\..\\..\\zlib1.dll", ERROR_MOD_NOT_FOUND},
      {u"text.dll", 193},  // ERROR_BAD_EXE_FORMAT
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr) << simdev::ToUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << simdev::ToUtf8(c.name);
  }
}

// As on CE: a path that does not fit is cut to the buffer with no terminator.
TEST_F(ModulesTest, ResourcesMatchByIdOrTextWithoutRegardToCase) {
  simdev::ClearResources();
  HMODULE module = LoadLibraryW(u"zlib1.dll");
  ASSERT_NE(module, nullptr);
  const std::vector<uint8_t> bitmap = {1, 2, 3};
  const std::vector<uint8_t> skin = {9, 8, 7, 6};
  simdev::RegisterResource(module, MAKEINTRESOURCEW(101), RT_BITMAP, bitmap);
  simdev::RegisterResource(module, u"Skin", u"PNG", skin);
  simdev::RegisterResource(nullptr, u"Skin", u"PNG", {5});

  struct Case {
    const char* what;
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    const std::vector<uint8_t>* data;  // null: not found
    DWORD error;
  } cases[] = {
      {"id", module, MAKEINTRESOURCEW(101), RT_BITMAP, &bitmap, 0},
      {"id as #text", module, u"#101", MAKEINTRESOURCEW(2), &bitmap, 0},
      {"text in another case", module, u"SKIN", u"png", &skin, 0},
      {"other name", module, u"#102", RT_BITMAP, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"other type", module, u"Skin", RT_RCDATA, nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"text is not an id", module, u"101", RT_BITMAP, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"module without resources", GetModuleHandleW(u"libcesim.so"), u"Skin", u"PNG", nullptr,
       ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    HRSRC info = FindResourceW(c.module, c.name, c.type);
    if (!c.data) {
      EXPECT_EQ(info, nullptr) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
      continue;
    }
    ASSERT_NE(info, nullptr) << c.what << ", error " << GetLastError();
    EXPECT_EQ(SizeofResource(c.module, info), c.data->size()) << c.what;
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(c.module, info)));
    ASSERT_NE(bytes, nullptr) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.data->size()), *c.data) << c.what;
  }
  // The process's own, registered for no module.
  HRSRC own = FindResourceW(nullptr, u"skin", u"PNG");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, own), 1u);

  simdev::ClearResources();
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(101), RT_BITMAP), nullptr);
  EXPECT_EQ(SizeofResource(module, own), 0u) << "a cleared resource is gone";
  EXPECT_EQ(LoadResource(module, own), nullptr);
  FreeLibrary(module);
}

}  // namespace
