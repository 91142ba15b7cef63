// The module's exports as the platform and the home screen use them: the class object, the
// unload question, the interfaces of the object and the registration. Built for both platforms.
#include <cstdio>
#include <cstring>

#include "module_host.h"

namespace {

using Exports = ModuleHost;

// The loaded module's file name as the platform reports it.
std::string ModuleFileName() {
  // Zeroed first, so a failed path query yields an empty string instead of stack contents.
  WCHAR name[MAX_PATH] = {0};
  // The handle is looked up by base name and takes no reference, so the module must already be
  // loaded, as the fixture's SetUp does. With a null handle Windows would report the running
  // program's path instead.
  GetModuleFileNameW(GetModuleHandleW(TEXT("quorvane.dll")), name, MAX_PATH);
  return testplatform::Narrow(name);
}

// Flips the lowest bit of one byte, so the copy is sure to differ from the original. The index
// counts bytes in memory order and must lie between 0 and 15, the span of a GUID.
IID Altered(const IID& iid, int byte) {
  IID other = iid;
  reinterpret_cast<BYTE*>(&other)[byte] ^= 0x01;
  return other;
}

// Which part of the object answers each identifier; identifiers that differ in any byte from an
// answered one are refused.
TEST_F(Exports, EachIdentifierIsAnsweredByItsPart) {
  IHostPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  IPersistStream* persist = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
  // The raw addresses are kept because the table compares which interface pointer comes back, not
  // just that some pointer does.
  void* hostPart = plugin;
  void* persistPart = persist;
  EXPECT_NE(hostPart, persistPart);

  // One change each at the end, the start and the middle, so a comparison that looks at part of
  // the 16 bytes would accept at least one of them. They are named locals because the table stores
  // pointers to them.
  const IID lastByte = Altered(IID_IHostPlugin, 15);
  const IID firstByte = Altered(IID_IPersistStream, 0);
  const IID middleByte = Altered(IID_IUnknown, 8);
  struct Case {
    const char* what;
    const IID* iid;
    void* answer;  // null: refused
  } cases[] = {
      {"IUnknown", &IID_IUnknown, hostPart},
      {"IObjectWithSite", &IID_IObjectWithSite, hostPart},
      {"IHostPlugin", &IID_IHostPlugin, hostPart},
      {"IPersist", &IID_IPersist, persistPart},
      {"IPersistStream", &IID_IPersistStream, persistPart},
      {"IHostEnvironment", &IID_IHostEnvironment, nullptr},
      {"IClassFactory", &IID_IClassFactory, nullptr},
      {"IStream", &IID_IStream, nullptr},
      {"IHostPlugin with its last byte changed", &lastByte, nullptr},
      {"IPersistStream with its first byte changed", &firstByte, nullptr},
      {"IUnknown with a middle byte changed", &middleByte, nullptr},
  };
  // Two references are held now: the creator's and the query's.
  for (const Case& c : cases) {
    // Each identifier is asked through both interfaces and must give the same address either way.
    // For IUnknown this is COM's identity rule: clients compare that pointer to tell whether two
    // interfaces belong to one object.
    for (IUnknown* through : {static_cast<IUnknown*>(plugin), static_cast<IUnknown*>(persist)}) {
      const char* part = through == plugin ? " through the host part" : " through the persistence part";
      // Starts as a non-null dummy, so a refusal passes only if the query itself writes null.
      void* out = reinterpret_cast<void*>(0x1);
      const HRESULT hr = through->QueryInterface(*c.iid, &out);
      EXPECT_EQ(hr, c.answer ? S_OK : E_NOINTERFACE) << c.what << part;
      EXPECT_EQ(out, c.answer) << c.what << part;
      if (c.answer) {
        // A granted query raises the count from 2 to 3, and giving it back must return 2.
        EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 2u) << c.what << part;
      }
      // AddRef returns 3 only if the count stood at 2, so this catches a reference leaked by a
      // refused query as well as one missed by a granted query. The Release after it restores 2
      // for the next pass.
      EXPECT_EQ(plugin->AddRef(), 3u) << c.what << part << ": the count after the query";
      plugin->Release();
    }
  }
  persist->Release();
  EXPECT_EQ(plugin->Release(), 0u);
}

// Layouts and the registry name the class by its text, the factory knows it in binary: the two
// must be the one identifier.
TEST(ClassIdentifier, ItsTextIsTheIdentifierTheFactoryMakes) {
  const GUID& g = CLSID_PluginZen;
  // The text takes 38 characters: 32 hex digits, four hyphens and two braces. With the terminator
  // that is 39, which fits.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)g.Data1,
                (unsigned)g.Data2, (unsigned)g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  // The comparison is case-sensitive, so the macro must keep its braces and upper-case hex digits.
  EXPECT_STREQ(text, ZEN_PLUGIN_CLSID_TEXT);
}

TEST_F(Exports, OneCountBehindBothParts) {
  ASSERT_EQ(dll_.canUnloadNow(), S_OK);
  IHostPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  IPersistStream* persist = nullptr;
  // The query names IPersist but the result is used as IPersistStream. That works because the
  // object answers both identifiers with the same pointer, and IPersistStream extends IPersist.
  ASSERT_EQ(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
  // The count is 2 after creation and query, then runs 3, 4, 3, 2, 1, 0 while the calls alternate
  // between the parts. Separate counts per interface would break the sequence at the first AddRef.
  EXPECT_EQ(persist->AddRef(), 3u);
  EXPECT_EQ(plugin->AddRef(), 4u);
  EXPECT_EQ(persist->Release(), 3u);
  EXPECT_EQ(plugin->Release(), 2u);
  EXPECT_EQ(persist->Release(), 1u);
  EXPECT_EQ(dll_.canUnloadNow(), S_FALSE) << "the object keeps the module";
  EXPECT_EQ(plugin->Release(), 0u) << "from 1 to 0: destroyed";
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

// The unload answer after each step of a host's sequence.
TEST_F(Exports, CanUnloadNowFollowsObjectsAndLocks) {
  ASSERT_EQ(dll_.canUnloadNow(), S_OK);
  IClassFactory* factory = dll_.Factory();
  ASSERT_NE(factory, nullptr);
  IHostPlugin* plugin = nullptr;
  struct Step {
    const char* what;
    // The plug-in pointer is passed by address because one step stores the new object in it and a
    // later step releases it. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    void (*run)(IClassFactory*, IHostPlugin**);
    HRESULT answer;
  } steps[] = {
      {"a live factory alone", [](IClassFactory*, IHostPlugin**) {}, S_OK},
      {"an object created",
       [](IClassFactory* f, IHostPlugin** p) { f->CreateInstance(nullptr, IID_IHostPlugin, reinterpret_cast<void**>(p)); },
       S_FALSE},
      {"a lock beside it", [](IClassFactory* f, IHostPlugin**) { f->LockServer(TRUE); }, S_FALSE},
      {"the object released", [](IClassFactory*, IHostPlugin** p) { (*p)->Release(); }, S_FALSE},
      {"the lock released", [](IClassFactory* f, IHostPlugin**) { f->LockServer(FALSE); }, S_OK},
      {"an unlock without a lock: -1", [](IClassFactory* f, IHostPlugin**) { f->LockServer(FALSE); }, S_FALSE},
      {"balanced again", [](IClassFactory* f, IHostPlugin**) { f->LockServer(TRUE); }, S_OK},
  };
  // Steps build on each other, so their order matters. Objects plus locks run 0, 1, 2, 1, 0, -1,
  // 0, and S_OK is expected exactly at 0; a test for "greater than zero" would wrongly allow
  // unloading at -1.
  for (const Step& step : steps) {
    step.run(factory, &plugin);
    EXPECT_EQ(dll_.canUnloadNow(), step.answer) << step.what;
  }
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(dll_.canUnloadNow(), S_OK) << "factories are not counted";
}

TEST_F(Exports, RefusalsLeaveNothingAlive) {
  const CLSID otherClass = Altered(CLSID_PluginZen, 15);
  struct Case {
    const char* what;
    const CLSID* clsid;
    const IID* iid;
    HRESULT result;
  } classObjects[] = {
      {"another class", &otherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"the factory asked for the object's interface", &CLSID_PluginZen, &IID_IHostPlugin, E_NOINTERFACE},
      {"the factory asked for IPersist", &CLSID_PluginZen, &IID_IPersist, E_NOINTERFACE},
  };
  for (const Case& c : classObjects) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(dll_.getClassObject(*c.clsid, *c.iid, &out), c.result) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
  }
  void* unknown = nullptr;
  ASSERT_EQ(dll_.getClassObject(CLSID_PluginZen, IID_IUnknown, &unknown), S_OK);
  IClassFactory* factory = nullptr;
  // Both pointers now hold the same factory, so its count is 2 and the release below must return
  // 1.
  ASSERT_EQ(static_cast<IUnknown*>(unknown)->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u) << "every call makes a factory of its own";

  HostSite outer;
  // The aggregation case asks for IUnknown, the one identifier COM permits with an outer object.
  // The refusal is therefore about the aggregation and not about the interface.
  struct Creation {
    const char* what;
    IUnknown* outer;
    const IID* iid;
    HRESULT result;
  } creations[] = {
      {"aggregation", &outer, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"an interface the object refuses", nullptr, &IID_IClassFactory, E_NOINTERFACE},
      {"the environment's identifier", nullptr, &IID_IHostEnvironment, E_NOINTERFACE},
  };
  for (const Creation& c : creations) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, &out), c.result) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    // An object built before its interface query failed must be destroyed again. The factory still
    // held here does not disturb the answer, since factories are not counted.
    EXPECT_EQ(dll_.canUnloadNow(), S_OK) << c.what << ": no object stays";
  }
  EXPECT_EQ(outer.refs, 1u) << "the outer object is not touched";
  EXPECT_EQ(factory->Release(), 0u);
}

// The destructor gives back an environment the host never took back with SetSite(NULL).
TEST_F(Exports, ReleasingTheObjectGivesBackItsEnvironment) {
  // The site lives on the stack and its Release merely lowers the number, so its count can still
  // be read after the plug-in is gone.
  HostSite site;
  IHostPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->SetSite(&site), S_OK);
  EXPECT_EQ(site.refs, 2u);
  IUnknown* got = nullptr;
  EXPECT_EQ(plugin->GetSite(IID_IHostEnvironment, reinterpret_cast<void**>(&got)), S_OK);
  EXPECT_EQ(got, static_cast<IUnknown*>(&site));
  // GetSite handed out a reference of its own, taking the count from 2 to 3. Returning it leaves
  // the plug-in's as the sole extra one, so the final count of 1 shows that the destructor
  // released it.
  got->Release();
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(site.refs, 1u);
}

// --- registration ------------------------------------------------------------------------------

std::vector<BYTE> DefaultValue(LPCWSTR path, DWORD* type) {
  // A missing key, a missing value and a value over 600 bytes all give an empty vector. If the key
  // does not open, the type is left untouched.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  BYTE data[600];
  // Passes in the buffer's capacity in bytes and comes back as the number of bytes stored.
  DWORD size = sizeof data;
  const LONG r = RegQueryValueExW(key, nullptr, nullptr, type, data, &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

// Low byte first, then a two-byte terminator: "Z" becomes 5A 00 00 00. Comparing with these bytes
// also checks that registration stores the terminator.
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
  // The first round can create the keys, while the second must replace a value that already
  // exists.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(dll_.registerServer(), S_OK) << "round " << round;
    DWORD type = 0;
    EXPECT_EQ(DefaultValue(kPluginClassKey, &type), Utf16Bytes(TEXT("Zendrel")));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(DefaultValue(kPluginServerKey, &type), Utf16Bytes(ModulePath()));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Overwrite both, so the second round shows they are written again.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kPluginServerKey, 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // An "x" in UTF-16LE without a terminator, which cannot equal the expected path in length or
    // content.
    const BYTE junk[2] = {'x', 0};
    RegSetValueExW(key, nullptr, 0, REG_SZ, junk, 2);
    RegCloseKey(key);
  }
  // Only the two default values: no ThreadingModel, which hosts and uninstallers do not expect.
  HKEY key = nullptr;
  // The second round has left the junk in the server value. That does not matter here, because the
  // checks below look at names and not at data.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kPluginServerKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(length, 0u) << "the first value is the default one";
  // The length is the buffer's capacity going in and the name's length coming out, so it has to be
  // reset before each call. The default value's empty name has just set it to 0.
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
  // Checking the class key is enough, because the server key beneath it cannot outlive its parent.
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, kPluginClassKey, 0, KEY_READ, &gone), ERROR_SUCCESS) << "class key";
  EXPECT_EQ(dll_.unregisterServer(), E_FAIL) << "a second time";

  // With the subkey gone but the class key left, the class key stays too.
  ASSERT_EQ(dll_.registerServer(), S_OK);
  // Leaves a half-removed registration. It tells an unregistration that stops at the missing
  // server key from one that carries on and deletes the class key.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, kPluginServerKey),
            ERROR_SUCCESS);
  EXPECT_EQ(dll_.unregisterServer(), E_FAIL);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kPluginClassKey, 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
