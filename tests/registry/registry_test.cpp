// The registry through its API, as Wine's advapi32 tests do it: every check names the value seen.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "fresh_device.h"
#include "platform.h"

namespace {

std::vector<BYTE> Bytes(const std::u16string& text, bool terminated = true) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminated) out.insert(out.end(), {0, 0});
  return out;
}

HKEY Create(HKEY parent, const char16_t* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  const LONG r = RegCreateKeyExW(parent, path, 0, const_cast<LPWSTR>(u""), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, disposition);
  EXPECT_EQ(r, ERROR_SUCCESS) << "RegCreateKeyExW answered " << r;
  return key;
}

struct Queried {
  LONG result;
  DWORD type;
  std::vector<BYTE> data;
};

Queried Query(HKEY key, const char16_t* name) {
  Queried q{0, 0, {}};
  DWORD size = 0;
  q.result = RegQueryValueExW(key, name, nullptr, &q.type, nullptr, &size);
  if (q.result != ERROR_SUCCESS) return q;
  q.data.resize(size);
  q.result = RegQueryValueExW(key, name, nullptr, &q.type, q.data.data(), &size);
  q.data.resize(size);
  return q;
}

using RegistryTest = FreshDevice;

TEST_F(RegistryTest, KeysAreCreatedOnceAndFoundWithoutRegardToCase) {
  DWORD disposition = 0;
  HKEY first = Create(HKEY_CLASSES_ROOT, u"CLSID\\{Abc}\\InprocServer32", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  HKEY again = Create(HKEY_CLASSES_ROOT, u"clsid\\{ABC}\\inprocserver32", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_NE(first, again) << "every open gives a handle of its own";

  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{abc}", 0, KEY_READ, &opened), ERROR_SUCCESS);
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{none}", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"CLSID", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND)
      << "each root is a tree of its own";

  // The name keeps the case it was created with.
  WCHAR name[32];
  DWORD units = 32;
  EXPECT_EQ(RegEnumKeyExW(opened, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"InprocServer32");
  EXPECT_EQ(units, 14u);

  for (HKEY k : {first, again, opened}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE) << "a closed handle is gone";
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}

// Each value goes in, comes back from memory and again from the file after a reboot, with the
// same type and the same bytes: the file keeps what a string form could not.
TEST_F(RegistryTest, ValuesKeepTypeAndBytesThroughTheFile) {
  struct Case {
    const char* what;
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {"default text, 16 bytes", u"", REG_SZ, Bytes(u"Zendrel")},
      {"quote and backslash", u"Path \"q\"", REG_SZ, Bytes(u"\\Windows\\a \"b\".dll")},
      {"non-ASCII text", u"\u00e9t\u00e9", REG_SZ, Bytes(u"\u00e9\u6f22\U0001F600")},
      {"text without terminator", u"cut", REG_SZ, Bytes(u"abc", false)},
      {"text with a line break", u"lines", REG_SZ, Bytes(u"a\r\nb")},
      {"lone surrogate", u"broken", REG_SZ, Bytes(u"\xD800x")},
      {"odd byte count", u"odd", REG_SZ, {0x41, 0x00, 0x42}},
      {"dword", u"count", REG_DWORD, {0x0A, 0x00, 0x00, 0x80}},
      {"short dword", u"short", REG_DWORD, {0x01, 0x02}},
      {"empty binary", u"nothing", REG_BINARY, {}},
      {"long binary, wrapped lines", u"blob", REG_BINARY, std::vector<BYTE>(300, 0xA5)},
      {"multi-string", u"list", REG_MULTI_SZ, Bytes(std::u16string(u"a\0b\0", 4))},
      {"expandable text", u"expand", REG_EXPAND_SZ, Bytes(u"%x%")},
  };
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Values");
  for (const Case& c : cases) {
    EXPECT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS)
        << c.what;
  }
  RegCloseKey(key);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) Reboot();
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\VALUES", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
      const Queried q = Query(key, c.name);
      EXPECT_EQ(q.result, ERROR_SUCCESS) << c.what << (pass ? " after reboot" : "");
      EXPECT_EQ(q.type, c.type) << c.what << (pass ? " after reboot" : "");
      EXPECT_EQ(q.data, c.data) << c.what << (pass ? " after reboot" : "");
    }
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, QueryAnswersSizesAndMissingValues) {
  HKEY key = Create(HKEY_CLASSES_ROOT, u"Q");
  const std::vector<BYTE> text = Bytes(u"Zendrel");
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, text.data(), 16), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16u) << "null and empty name both mean the default value";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 16u) << "the size needed";

  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"absent", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
  HKEY empty = Create(key, u"Empty");
  EXPECT_EQ(RegQueryValueExW(empty, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND)
      << "a new key has no default value";

  // Setting again replaces type and bytes in place.
  const BYTE dword[4] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(key, u"", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
  const Queried q = Query(key, nullptr);
  EXPECT_EQ(q.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(q.data, std::vector<BYTE>(dword, dword + 4));
  EXPECT_EQ(RegSetValueExW(reinterpret_cast<HKEY>(0x1234), u"", 0, REG_DWORD, dword, 4), ERROR_INVALID_HANDLE);
  RegCloseKey(empty);
  RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationOrderAndShortBuffers) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Enum");
  for (const char16_t* child : {u"beta", u"Alpha", u"gamma"}) RegCloseKey(Create(key, child));
  const BYTE one = 1;
  for (const char16_t* value : {u"zeta", u"eta", u"Theta"}) RegSetValueExW(key, value, 0, REG_BINARY, &one, 1);

  std::vector<std::u16string> keys, values;
  WCHAR name[16];
  DWORD units = 16;
  for (DWORD i = 0; units = 16, RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) == 0; ++i) {
    keys.push_back(name);
  }
  for (DWORD i = 0; units = 16, RegEnumValueW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) == 0; ++i) {
    values.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"})) << "subkeys in case-blind order";
  EXPECT_EQ(values, (std::vector<std::u16string>{u"zeta", u"eta", u"Theta"})) << "values in the order set";

  units = 16;
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  units = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  units = 6;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(units, 5u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingTakesTheSubtreeAndInvalidatesOpenHandles) {
  HKEY parent = Create(HKEY_CLASSES_ROOT, u"CLSID\\{X}");
  HKEY child = Create(parent, u"InprocServer32");
  const BYTE one = 1;
  // CE deletes a key together with its subkeys.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"clsid\\{x}"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(child, u"v", 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(parent, u"again", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS) << "a handle to a deleted key still closes";

  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", 0, KEY_READ, &opened),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED) << "a root stays";

  HKEY key = Create(HKEY_CLASSES_ROOT, u"V");
  RegSetValueExW(key, u"v", 0, REG_BINARY, &one, 1);
  EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"v"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, TheFileIsRegedit4TextInTheRoot) {
  HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}");
  const std::vector<BYTE> text = Bytes(u"Zendrel");
  RegSetValueExW(key, u"", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
  const BYTE dword[4] = {0x2A, 0, 0, 0};
  RegSetValueExW(key, u"Count", 0, REG_DWORD, dword, 4);
  const BYTE blob[3] = {0x01, 0xAB, 0xFF};
  RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, 3);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Empty"));
  RegCloseKey(key);

  const std::string expected =
      "REGEDIT4\n\n"
      "[HKEY_CLASSES_ROOT\\CLSID]\n\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}]\n"
      "@=\"Zendrel\"\n"
      "\"Count\"=dword:0000002a\n"
      "\"Blob\"=hex:01,ab,ff\n\n"
      "[HKEY_LOCAL_MACHINE\\Empty]\n\n";
  EXPECT_EQ(simdev::RegistryText(), expected);
  EXPECT_EQ(simdev::RegistryFilePath(), root_ + "/registry.reg");
  EXPECT_EQ(testkit::ReadHostFile(root_ + "/registry.reg"), expected) << "written at every change";
  EXPECT_FALSE(std::filesystem::exists(root_ + "/registry.reg.tmp")) << "no temporary file stays";
}

TEST_F(RegistryTest, DamagedLinesCostOnlyThemselves) {
  {
    std::ofstream out(root_ + "/registry.reg", std::ios::binary);
    out << "REGEDIT4\r\n\r\n"
           "[HKEY_CLASSES_ROOT\\Good]\r\n"
           "\"a\"=dword:00000001\r\n"
           "\"b\"=dword:zz\r\n"
           "\"c\"=hex:01,0\r\n"
           "garbage line\r\n"
           "\"d\"=hex:01,\\\r\n"
           "  02\r\n"
           "[HKEY_NOWHERE\\Lost]\r\n"
           "\"e\"=dword:00000005\r\n"
           "[HKEY_CLASSES_ROOT\\Also]\r\n"
           "@=\"ok\"\r\n";
  }
  Reboot();
  HKEY good = nullptr, also = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Good", 0, KEY_READ, &good), ERROR_SUCCESS);
  EXPECT_EQ(Query(good, u"a").data, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Query(good, u"b").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(good, u"c").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(good, u"d").data, (std::vector<BYTE>{1, 2})) << "a continued line";
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Also", 0, KEY_READ, &also), ERROR_SUCCESS);
  EXPECT_EQ(Query(also, nullptr).data, Bytes(u"ok"));
  RegCloseKey(good);
  RegCloseKey(also);
}

// The device dies while it writes the new file (the file-size limit kills it part-way): the
// previous file is what a reboot reads.
TEST_F(RegistryTest, AWriterKilledAtAnyPointLeavesTheOldFileOrTheNew) {
  HKEY key = Create(HKEY_CLASSES_ROOT, u"Before");
  const BYTE dword[4] = {7, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(key, u"kept", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
  const std::string path = root_ + "/registry.reg";
  const std::string before = testkit::ReadHostFile(path);
  ASSERT_FALSE(before.empty());
  const std::vector<BYTE> added(48, 0x5A);
  // The whole new text, as a writer that is not stopped leaves it.
  const pid_t probe = fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    RegSetValueExW(key, u"added", 0, REG_BINARY, added.data(), static_cast<DWORD>(added.size()));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(probe, &status, 0), probe);
  const std::string after = testkit::ReadHostFile(path);
  ASSERT_GT(after.size(), before.size());
  testkit::WriteHostFile(path, before);

  // The writer dies when its file reaches each size in turn, as when the battery runs out.
  for (size_t limitBytes = 0; limitBytes <= after.size(); ++limitBytes) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = limitBytes;
      setrlimit(RLIMIT_FSIZE, &limit);
      RegSetValueExW(key, u"added", 0, REG_BINARY, added.data(), static_cast<DWORD>(added.size()));
      _exit(0);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string seen = testkit::ReadHostFile(path);
    ASSERT_TRUE(seen == before || seen == after) << "killed at " << limitBytes << " bytes, status " << status;
    if (seen == after) testkit::WriteHostFile(path, before);
  }

  Reboot();
  HKEY reopened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Before", 0, KEY_ALL_ACCESS, &reopened), ERROR_SUCCESS);
  EXPECT_EQ(Query(reopened, u"kept").data, std::vector<BYTE>(dword, dword + 4));
  // The next change replaces whatever broken temporary file is left.
  ASSERT_EQ(RegSetValueExW(reopened, u"after", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
  EXPECT_EQ(testkit::ReadHostFile(path), simdev::RegistryText());
  RegCloseKey(reopened);
}

TEST_F(RegistryTest, LinksAtTheFileOrItsTemporaryAreNeverFollowed) {
  const std::string outside = root_ + "-outside";
  testkit::WriteHostFile(outside, std::string("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\FromOutside]\n"));
  for (const char* name : {"registry.reg", "registry.reg.tmp"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(root_ + "/registry.reg");
    std::filesystem::remove(root_ + "/registry.reg.tmp");
    std::filesystem::create_symlink(outside, root_ + "/" + name);
    Reboot();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"FromOutside", 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND)
        << "the link was read";
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Written"));
    EXPECT_EQ(testkit::ReadHostFile(outside), "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\FromOutside]\n")
        << "the link's target was written";
  }
  std::filesystem::remove(outside);
}

TEST_F(RegistryTest, KeysNestNoDeeperThanTheRegistryAllows) {
  std::u16string path;
  for (int i = 0; i < 512; ++i) path += u"k\\";
  HKEY key = Create(HKEY_CLASSES_ROOT, path.c_str());
  ASSERT_NE(key, nullptr);
  HKEY deeper = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"one-more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
  std::u16string far;
  for (int i = 0; i < 100000; ++i) far += u"k\\";
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, far.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  // The file keeps what the registry holds, and a section nested deeper is not read.
  std::string text = simdev::RegistryText();
  std::string section = "[HKEY_CLASSES_ROOT";
  for (int i = 0; i < 100000; ++i) section += "\\d";
  testkit::WriteHostFile(root_ + "/registry.reg", text + section + "]\n\"v\"=dword:00000001\n");
  Reboot();
  EXPECT_EQ(simdev::RegistryText(), text);
}

}  // namespace
