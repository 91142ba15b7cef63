// The module's exports as the platform and the home screen use them: the class object and its
// factory, the unload question and the registration.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "home_screen.h"
#include "support/host_file.h"

namespace conformance {
namespace {

using namespace contract;
using Exports = HomeScreen;

// The loaded module's file name as the platform reports it.
std::string ModuleFileName() {
  WCHAR name[MAX_PATH] = {0};
  GetModuleFileNameW(GetModuleHandleW(TEXT("quorvane.dll")), name, MAX_PATH);
  return testplatform::Narrow(name);
}

IID Altered(const IID& iid, int byte) {
  IID other = iid;
  reinterpret_cast<BYTE*>(&other)[byte] ^= 0x01;
  return other;
}

// The factory answers its two identifiers with itself and counts its own references.
TEST_F(Exports, TheFactoryAnswersItsTwoIdentifiers) {
  IClassFactory* factory = dll_.Factory();
  ASSERT_NE(factory, nullptr);
  for (const IID* iid : {&kIidUnknown, &kIidClassFactory}) {
    void* out = nullptr;
    EXPECT_EQ(factory->QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(factory));
    EXPECT_EQ(factory->Release(), 1u);
  }
  for (const IID* iid : {&kIidHostPlugin, &kIidPersistStream, &kIidPersist}) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->QueryInterface(*iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

// The unload answer after each step of a host's sequence.
TEST_F(Exports, CanUnloadNowFollowsObjectsAndLocks) {
  ASSERT_EQ(dll_.canUnloadNow(), S_OK);
  IClassFactory* factory = dll_.Factory();
  ASSERT_NE(factory, nullptr);
  IPlugin* plugin = nullptr;
  struct Step {
    const char* what;
    void (*run)(IClassFactory*, IPlugin**);
    HRESULT answer;
  } steps[] = {
      {"a live factory alone", [](IClassFactory*, IPlugin**) {}, S_OK},
      {"an object created",
       [](IClassFactory* f, IPlugin** p) { f->CreateInstance(nullptr, kIidHostPlugin, reinterpret_cast<void**>(p)); },
       S_FALSE},
      {"a lock beside it", [](IClassFactory* f, IPlugin**) { f->LockServer(TRUE); }, S_FALSE},
      {"the object released", [](IClassFactory*, IPlugin** p) { (*p)->Release(); }, S_FALSE},
      {"the lock released", [](IClassFactory* f, IPlugin**) { f->LockServer(FALSE); }, S_OK},
      {"an unlock without a lock: -1", [](IClassFactory* f, IPlugin**) { f->LockServer(FALSE); }, S_FALSE},
      {"balanced again", [](IClassFactory* f, IPlugin**) { f->LockServer(TRUE); }, S_OK},
  };
  for (const Step& step : steps) {
    step.run(factory, &plugin);
    EXPECT_EQ(dll_.canUnloadNow(), step.answer) << step.what;
  }
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(dll_.canUnloadNow(), S_OK) << "factories are not counted";
}

TEST_F(Exports, RefusalsLeaveNothingAlive) {
  const CLSID otherClass = Altered(kClassId, 15);
  struct Case {
    const char* what;
    const CLSID* clsid;
    const IID* iid;
    HRESULT result;
  } classObjects[] = {
      {"another class", &otherClass, &kIidClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"the factory asked for the object's interface", &kClassId, &kIidHostPlugin, E_NOINTERFACE},
      {"the factory asked for IPersist", &kClassId, &kIidPersist, E_NOINTERFACE},
  };
  for (const Case& c : classObjects) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(dll_.getClassObject(*c.clsid, *c.iid, &out), c.result) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
  }
  void* unknown = nullptr;
  ASSERT_EQ(dll_.getClassObject(kClassId, kIidUnknown, &unknown), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(static_cast<IUnknown*>(unknown)->QueryInterface(kIidClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u) << "every call makes a factory of its own";

  Site outer;
  struct Creation {
    const char* what;
    IUnknown* outer;
    const IID* iid;
    HRESULT result;
  } creations[] = {
      {"aggregation", &outer, &kIidUnknown, CLASS_E_NOAGGREGATION},
      {"an interface the object refuses", nullptr, &kIidClassFactory, E_NOINTERFACE},
      {"the environment's identifier", nullptr, &kIidHostEnvironment, E_NOINTERFACE},
  };
  for (const Creation& c : creations) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, &out), c.result) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(dll_.canUnloadNow(), S_OK) << c.what << ": no object stays";
  }
  EXPECT_EQ(outer.refs, 1u) << "the outer object is not touched";
  EXPECT_EQ(factory->Release(), 0u);
}

// --- registration ------------------------------------------------------------------------------

testplatform::WString ClassKey() { return testplatform::Wide(kClassKey); }
testplatform::WString ServerKey() { return testplatform::Wide(kServerKey); }

std::vector<BYTE> DefaultValue(LPCWSTR path, DWORD* type) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  BYTE data[600];
  DWORD size = sizeof data;
  const LONG r = RegQueryValueExW(key, nullptr, nullptr, type, data, &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

std::vector<BYTE> Utf16Bytes(const testplatform::WString& text) {
  std::vector<BYTE> out;
  for (WCHAR c : text) out.insert(out.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
  out.insert(out.end(), {0, 0});
  return out;
}

// What the server value names: the device's own place for the module when it is loaded from
// outside the device, the module's own path on Win32.
testplatform::WString ModulePath() {
  if (KNOWN_DIFFERENCE(Win32, "a module registers its own full path; the simulated device shows a module loaded "
                              "from outside its root at \\Windows"))
    return testplatform::Wide(ModuleFileName());
  return TEXT("\\Windows\\quorvane.dll");
}

TEST_F(Exports, RegisteringWritesBothDefaultValuesEveryTime) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(dll_.registerServer(), S_OK) << "round " << round;
    DWORD type = 0;
    EXPECT_EQ(DefaultValue(ClassKey().c_str(), &type), Utf16Bytes(TEXT("Zendrel")));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(DefaultValue(ServerKey().c_str(), &type), Utf16Bytes(ModulePath()));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Overwrite both, so the second round shows they are written again.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, ServerKey().c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const BYTE junk[2] = {'x', 0};
    RegSetValueExW(key, nullptr, 0, REG_SZ, junk, 2);
    RegCloseKey(key);
  }
  // Only the two default values: no ThreadingModel, which hosts and uninstallers do not expect.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, ServerKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(length, 0u) << "the first value is the default one";
  length = 64;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_NO_MORE_ITEMS))
      << testplatform::Narrow(name);
  length = 64;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_NO_MORE_ITEMS));
  RegCloseKey(key);
}

TEST_F(Exports, UnregisteringRemovesBothKeysAndFailsWhenNothingIsThere) {
  EXPECT_EQ(dll_.unregisterServer(), E_FAIL) << "nothing registered";
  ASSERT_EQ(dll_.registerServer(), S_OK);
  EXPECT_EQ(dll_.unregisterServer(), S_OK);
  HKEY gone = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, KEY_READ, &gone), ERROR_SUCCESS) << "class key";
  EXPECT_EQ(dll_.unregisterServer(), E_FAIL) << "a second time";

  // With the subkey gone but the class key left, the class key stays too.
  ASSERT_EQ(dll_.registerServer(), S_OK);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, ServerKey().c_str()),
            ERROR_SUCCESS);
  EXPECT_EQ(dll_.unregisterServer(), E_FAIL);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}


// A copy of the module under another file name, loaded alone: registration writes the class key
// and its value, makes the server subkey and then fails where the module looks for itself by its
// own name, so the subkey holds no value.
class RenamedModule : public HomeScreen {
 protected:
  void SetUp() override {
    loadModule_ = false;
    HomeScreen::SetUp();
  }
};

int RegisterTheCopy() {
  if (GetModuleHandleW(TEXT("quorvane.dll"))) return 10;
  Module renamed;
  if (!renamed.Load(TEXT("\\Windows\\zencopy.dll"))) return 11;
  const HRESULT hr = renamed.registerServer();
  renamed.Unload();
  return hr == E_FAIL ? 0 : 12;
}

TEST_F(RenamedModule, FailsAfterTheClassKeyWasWritten) {
  const std::vector<uint8_t> module = testkit::ReadHostBytes(std::string(ZEN_BINARY_DIR) + "/bin/quorvane.dll");
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(testplatform::WriteDeviceFile("\\Windows\\zencopy.dll", module));
  if (testplatform::Current() == testplatform::Platform::Device) {
    // The device keeps a module it once mapped: the copy must be alone in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RegisterTheCopy()), ::testing::ExitedWithCode(0), "");
    // The child wrote the device's registry: read it again, as after a boot.
    testplatform::RemoveRegistryKey(testplatform::ReopenRegistryKey(testplatform::FreshRegistryKey()));
  } else {
    EXPECT_EQ(RegisterTheCopy(), 0);
  }
  DWORD type = 0;
  EXPECT_EQ(DefaultValue(ClassKey().c_str(), &type), Utf16Bytes(TEXT("Zendrel")));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, ServerKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
      << "the subkey is made";
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND))
      << "its value is not";
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_CLASSES_ROOT, ServerKey().c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, ClassKey().c_str());
}

}  // namespace
}  // namespace conformance
