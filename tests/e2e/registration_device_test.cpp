// The registration as the simulated device keeps it: its registry file, a module under another
// name and a module whose path is too long.
#include <filesystem>

#include "device_control.h"
#include "module_host.h"
#include "support/fresh_device_root.h"

namespace {

using Exports = ModuleHost;

const char kClassSection[] = "[HKEY_CLASSES_ROOT\\CLSID\\" ZEN_PLUGIN_CLSID_TEXT "]\n";
const char kServerSection[] = "[HKEY_CLASSES_ROOT\\CLSID\\" ZEN_PLUGIN_CLSID_TEXT "\\InprocServer32]\n";

TEST_F(Exports, RegistryFileHoldsTheClassAndNoHostPath) {
  ASSERT_EQ(dll_.registerServer(), S_OK);
  const std::string text = simdev::RegistryText();
  EXPECT_NE(text.find(std::string(kClassSection) + "@=\"Zendrel\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("build"), std::string::npos) << "no host path in the registry: " << text;
  ASSERT_EQ(dll_.unregisterServer(), S_OK);
  EXPECT_EQ(simdev::RegistryText().find(ZEN_PLUGIN_CLSID_TEXT), std::string::npos) << simdev::RegistryText();
}

// A copy of the module under another file name must be the only one loaded, so it runs in a
// process of its own: registration stops where the module looks for itself by name.
class RenamedModule : public ModuleHost {
 protected:
  void SetUp() override {
    loadModule_ = false;
    ModuleHost::SetUp();
    root_ = simdev::Root();
  }

  std::string root_;
};

TEST_F(RenamedModule, FailsAfterTheClassKeyWasWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string copy = root_ + "/Windows/zencopy.dll";
  std::filesystem::copy_file(std::string(ZEN_BINARY_DIR) + "/bin/quorvane.dll", copy);
  EXPECT_EXIT(
      {
        ModuleExports renamed;
        if (GetModuleHandleW(u"quorvane.dll")) _exit(10);
        if (!renamed.Load(u"\\Windows\\zencopy.dll")) _exit(11);
        if (renamed.registerServer() != E_FAIL) _exit(12);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child wrote the device's file; a reboot reads it here.
  RebootDevice(root_);
  const std::string text = simdev::RegistryText();
  EXPECT_NE(text.find(std::string(kClassSection) + "@=\"Zendrel\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(kServerSection) + "\n"), std::string::npos)
      << "the subkey made, its value not: " << text;
}

// The module's path is longer than the 261 units registration reads it into: the cut path is
// not registered.
TEST_F(RenamedModule, APathTooLongForItsBufferFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string folder(100, 'f');
  const std::string deep = root_ + "/Storage/" + folder + "/" + folder + "/" + folder;
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(std::string(ZEN_BINARY_DIR) + "/bin/quorvane.dll", deep + "/quorvane.dll");
  const std::u16string device = simdev::FromUtf8("\\Storage\\" + folder + "\\" + folder + "\\" + folder +
                                                 "\\quorvane.dll");
  ASSERT_GT(device.size(), 261u);
  EXPECT_EXIT(
      {
        ModuleExports deepModule;
        if (!deepModule.Load(device.c_str())) _exit(11);
        if (deepModule.registerServer() != E_FAIL) _exit(12);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  RebootDevice(root_);
  EXPECT_NE(simdev::RegistryText().find(std::string(kServerSection) + "\n"), std::string::npos)
      << "no value under the subkey: " << simdev::RegistryText();
}

}  // namespace
