// The simulated device's registry file: REGEDIT4 text in the device root, written whole at every
// change and moved into place, read line by line at boot; how deep keys nest; and the roots. The registry
// calls both platforms share are registry_test.cpp.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "fresh_device.h"
#include "platform.h"
#include "registry/registry_calls.h"

namespace {

using registrytest::Bytes;
using registrytest::Create;
using registrytest::Queried;
using registrytest::Query;

using RegistryFile = FreshDevice;

TEST_F(RegistryFile, TheFileIsRegedit4TextInTheRoot) {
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

TEST_F(RegistryFile, DamagedLinesCostOnlyThemselves) {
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
TEST_F(RegistryFile, AWriterKilledAtAnyPointLeavesTheOldFileOrTheNew) {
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

TEST_F(RegistryFile, LinksAtTheFileOrItsTemporaryAreNeverFollowed) {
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

// Deeper keys would make the file a reader cannot take back in one pass of bounded depth.
TEST_F(RegistryFile, KeysNestNoDeeperThanTheRegistryAllows) {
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
  const std::string file = text + section + "]\n\"v\"=dword:00000001\n";
  testkit::WriteHostFile(root_ + "/registry.reg", file);
  Reboot();
  EXPECT_EQ(simdev::RegistryText(), text);
  // Said with its line, and never written back without it.
  const size_t line = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  EXPECT_EQ(simdev::RegistryFileRefusal(), root_ + "/registry.reg:" + std::to_string(line) +
                                               ": the key is 100000 levels deep, deeper than the 512 the registry holds");
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Another"));
  EXPECT_EQ(testkit::ReadHostFile(root_ + "/registry.reg"), file);
}

TEST_F(RegistryFile, RootsStay) {
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED) << "a root stays";
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID");
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"CLSID", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND)
      << "each root is a tree of its own";
  RegCloseKey(key);
}

}  // namespace
