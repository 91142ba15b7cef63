// The registry through its API, as Wine's advapi32 tests do it: every check names the value seen.
// The same source runs on the simulated device and on Win32, each test below a key of its own;
// the simulated device's registry file is registry_file_device_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform.h"
#include "support/test_platform.h"
#include "registry/registry_calls.h"

namespace {

using testplatform::WString;

using registrytest::Bytes;
using registrytest::Create;
using registrytest::Queried;
using registrytest::Query;

// Tests create their keys under base_, a key made anew for each test, so no test sees another's
// keys. TearDown then checks that the shared parent key is gone as well.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testplatform::FreshDeviceRoot("registry");
    base_ = testplatform::FreshRegistryKey();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null base_;
    // TearDown still runs.
    ASSERT_NE(base_, nullptr);
  }
  void TearDown() override {
    testplatform::RemoveRegistryKey(base_);
    HKEY left = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Zendrel tests"), 0, KEY_READ, &left),
              ERROR_FILE_NOT_FOUND)
        << "the test's key is left behind";
  }

  // ReopenRegistryKey can put another handle here in the middle of a test; TearDown removes the
  // key through whatever handle is here at the end.
  HKEY base_ = nullptr;
};

TEST_F(RegistryTest, KeysAreCreatedOnceAndFoundWithoutRegardToCase) {
  DWORD disposition = 0;
  // One call creates all three levels; the disposition speaks of the last one, InprocServer32.
  HKEY first = Create(base_, TEXT("CLSID\\{Abc}\\InprocServer32"), &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // All three names differ in case from those above, yet the existing key must be opened instead
  // of a second tree being made.
  HKEY again = Create(base_, TEXT("clsid\\{ABC}\\inprocserver32"), &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_NE(first, again) << "every open gives a handle of its own";

  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(base_, TEXT("CLSID\\{abc}"), 0, KEY_READ, &opened), ERROR_SUCCESS);
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(base_, TEXT("CLSID\\{none}"), 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  // The fixture's parent key lives under HKEY_CURRENT_USER, so the same path under
  // HKEY_LOCAL_MACHINE must find nothing.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Zendrel tests"), 0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND)
      << "each root is a tree of its own";

  // The name keeps the case it was created with.
  WCHAR name[32];
  // The count goes in as the room in characters, terminator included, and comes back as the length
  // without it: 32 in, 14 out for InprocServer32.
  DWORD units = 32;
  EXPECT_EQ(RegEnumKeyExW(opened, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(WString(name), TEXT("InprocServer32"));
  EXPECT_EQ(units, 14u);

  for (HKEY k : {first, again, opened}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // No handle is opened between the two closes, so this value cannot have been given out again and
  // must be refused.
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE) << "a closed handle is gone";
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "a root closes and stays";
}

// Each value goes in and comes back, with the same type and the same bytes, from the open key and
// again after the registry has read back what it keeps (on the device, its file after a reboot):
// what it keeps holds what a string form could not.
TEST_F(RegistryTest, ValuesKeepTypeAndBytesThroughTheStore) {
  // The data is raw bytes and not a string, so a case can hold text that is cut short, has an odd
  // length or is not valid UTF-16.
  struct Case {
    const char* what;
    const WCHAR* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {"default text, 16 bytes", TEXT(""), REG_SZ, Bytes(TEXT("Zendrel"))},
      {"quote and backslash", TEXT("Path \"q\""), REG_SZ, Bytes(TEXT("\\Windows\\a \"b\".dll"))},
      {"non-ASCII text", TEXT("\u00e9t\u00e9"), REG_SZ, Bytes(TEXT("\u00e9\u6f22\U0001F600"))},
      {"text without terminator", TEXT("cut"), REG_SZ, Bytes(TEXT("abc"), false)},
      {"text with a line break", TEXT("lines"), REG_SZ, Bytes(TEXT("a\r\nb"))},
      {"lone surrogate", TEXT("broken"), REG_SZ, {0x00, 0xD8, 0x78, 0x00, 0x00, 0x00}},
      {"odd byte count", TEXT("odd"), REG_SZ, {0x41, 0x00, 0x42}},
      {"dword", TEXT("count"), REG_DWORD, {0x0A, 0x00, 0x00, 0x80}},
      {"short dword", TEXT("short"), REG_DWORD, {0x01, 0x02}},
      {"empty binary", TEXT("nothing"), REG_BINARY, {}},
      {"long binary, wrapped lines", TEXT("blob"), REG_BINARY, std::vector<BYTE>(300, 0xA5)},
      {"multi-string", TEXT("list"), REG_MULTI_SZ, Bytes(WString(TEXT("a\0b\0"), 4))},
      {"expandable text", TEXT("expand"), REG_EXPAND_SZ, Bytes(TEXT("%x%"))},
  };
  HKEY key = Create(base_, TEXT("Values"));
  for (const Case& c : cases) {
    // The size is the exact byte count: "odd" stores 3 bytes, and "nothing" stores 0, where data()
    // may be null.
    EXPECT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS)
        << c.what;
  }
  RegCloseKey(key);
  // Pass 0 reads what the running registry holds; pass 1 reads the same values after
  // ReopenRegistryKey. The key was closed above because each pass opens it afresh.
  for (int pass = 0; pass < 2; ++pass) {
    // The returned handle must replace base_, since the open below and TearDown both go through
    // it.
    if (pass == 1) base_ = testplatform::ReopenRegistryKey(base_);
    ASSERT_EQ(RegOpenKeyExW(base_, TEXT("VALUES"), 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
      const Queried q = Query(key, c.name);
      EXPECT_EQ(q.result, ERROR_SUCCESS) << c.what << (pass ? " read back" : "");
      EXPECT_EQ(q.type, c.type) << c.what << (pass ? " read back" : "");
      std::vector<BYTE> expected = c.data;
      // The size is tested first, so the known difference is asked about only when the answer is
      // two bytes longer: the 6 bytes of "abc" come back as 8. An answer of 6 bytes is compared
      // with the stored bytes as they are.
      if (c.name == WString(TEXT("cut")) && q.data.size() == c.data.size() + 2 &&
          KNOWN_DIFFERENCE(Win32, "Wine's x86_64 RegQueryValueExW adds a terminator to a REG_SZ stored without one "
                                  "and counts it; the device and i686 answer the bytes stored")) {
        expected.insert(expected.end(), {0, 0});
      }
      EXPECT_EQ(q.data, expected) << c.what << (pass ? " read back" : "");
    }
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, QueryAnswersSizesAndMissingValues) {
  HKEY key = Create(base_, TEXT("Q"));
  const std::vector<BYTE> text = Bytes(TEXT("Zendrel"));
  // Seven letters and a terminator at two bytes each make the 16 bytes. The value is set through a
  // null name and read below through an empty one.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, text.data(), 16), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // With no data buffer the call succeeds and only reports the type and the size needed.
  EXPECT_EQ(RegQueryValueExW(key, TEXT(""), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16u) << "null and empty name both mean the default value";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // The size is read as the buffer's room and overwritten with the size needed: 4 goes in, 16
  // comes out with ERROR_MORE_DATA.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 16u) << "the size needed";

  // The call before left 16 here; without the reset this call would be told that small has room
  // for 16 bytes.
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, TEXT("absent"), nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
  HKEY empty = Create(key, TEXT("Empty"));
  EXPECT_EQ(RegQueryValueExW(empty, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND)
      << "a new key has no default value";

  // Setting again replaces type and bytes in place.
  const BYTE dword[4] = {1, 0, 0, 0};
  // The default value was 16 bytes of text; afterwards the query must give exactly 4 bytes and the
  // new type, with nothing left of the old value.
  ASSERT_EQ(RegSetValueExW(key, TEXT(""), 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
  const Queried q = Query(key, nullptr);
  EXPECT_EQ(q.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(q.data, std::vector<BYTE>(dword, dword + 4));
  EXPECT_EQ(RegSetValueExW(reinterpret_cast<HKEY>(0x1234), TEXT(""), 0, REG_DWORD, dword, 4), ERROR_INVALID_HANDLE);
  RegCloseKey(empty);
  RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationOrderAndShortBuffers) {
  HKEY key = Create(base_, TEXT("Enum"));
  // The children are made out of order, so the sorted list expected below cannot come from the
  // order of creation.
  for (const WCHAR* child : {TEXT("beta"), TEXT("Alpha"), TEXT("gamma")}) RegCloseKey(Create(key, child));
  const BYTE one = 1;
  for (const WCHAR* value : {TEXT("zeta"), TEXT("eta"), TEXT("Theta")}) {
    RegSetValueExW(key, value, 0, REG_BINARY, &one, 1);
  }

  std::vector<WString> keys, values;
  WCHAR name[16];
  DWORD units = 16;
  // The comma expression restores the room before each call, because a success overwrites units
  // with the name's length. Without it "beta" would leave 4, "gamma" would not fit, and the loop
  // would stop early, as it ends on any result but 0.
  for (DWORD i = 0; units = 16, RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) == 0; ++i) {
    keys.push_back(name);
  }
  for (DWORD i = 0; units = 16, RegEnumValueW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) == 0; ++i) {
    values.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<WString>{TEXT("Alpha"), TEXT("beta"), TEXT("gamma")})) << "subkeys in case-blind order";
  if (KNOWN_DIFFERENCE(Win32, "a key's values come in no documented order (Wine: case-blind name order); the "
                              "device gives them in the order they were set")) {
    // This sort compares character codes, where capitals come before small letters, hence Theta
    // first. It makes the check independent of the order of enumeration.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<WString>{TEXT("Theta"), TEXT("eta"), TEXT("zeta")})) << "each value once";
  } else {
    EXPECT_EQ(values, (std::vector<WString>{TEXT("zeta"), TEXT("eta"), TEXT("Theta")})) << "values in the order set";
  }

  units = 16;
  // Three subkeys have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  units = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  units = 6;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(units, 5u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingTakesTheSubtreeAndInvalidatesOpenHandles) {
  // Both handles stay open across the deletion; the checks below need them to see what an open
  // handle to a deleted key answers.
  HKEY parent = Create(base_, TEXT("CLSID\\{X}"));
  HKEY child = Create(parent, TEXT("InprocServer32"));
  const BYTE one = 1;
  if (KNOWN_DIFFERENCE(Win32, "RegDeleteKeyW refuses a key that has subkeys; CE deletes the key with its subtree")) {
    EXPECT_EQ(RegDeleteKeyW(base_, TEXT("clsid\\{x}")), ERROR_ACCESS_DENIED);
    // Once the only subkey is gone, the parent has none left, and the delete that follows succeeds
    // on Win32 too.
    EXPECT_EQ(RegDeleteKeyW(base_, TEXT("clsid\\{x}\\INPROCSERVER32")), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegDeleteKeyW(base_, TEXT("clsid\\{x}")), ERROR_SUCCESS);
  // The handle itself is still valid, so the answer is ERROR_KEY_DELETED and not
  // ERROR_INVALID_HANDLE. The child gives it although only its parent was named in the last delete
  // on the device.
  EXPECT_EQ(RegSetValueExW(child, TEXT("v"), 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);
  HKEY made = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, TEXT("again"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS) << "a handle to a deleted key still closes";
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

  HKEY opened = nullptr;
  // By path the key is simply not found; the deleted state shows only through handles opened
  // earlier.
  EXPECT_EQ(RegOpenKeyExW(base_, TEXT("CLSID\\{X}\\InprocServer32"), 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(base_, TEXT("CLSID\\{X}")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(base_, TEXT("CLSID\\{X}\\InprocServer32")), ERROR_FILE_NOT_FOUND);

  HKEY key = Create(base_, TEXT("V"));
  RegSetValueExW(key, TEXT("v"), 0, REG_BINARY, &one, 1);
  // Value names are matched without regard to case as well: "V" deletes "v", and the second delete
  // finds nothing.
  EXPECT_EQ(RegDeleteValueW(key, TEXT("V")), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, TEXT("v")), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

}  // namespace
