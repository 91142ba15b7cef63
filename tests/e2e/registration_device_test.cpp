// The registration as the simulated device keeps it: its registry file and a module whose path is
// too long.
#include <filesystem>

#include "conformance/home_screen.h"
#include "device_control.h"
#include "formats/plugin_class.h"
#include "support/fresh_device_root.h"

namespace {

class Exports : public conformance::HomeScreen {
 protected:
  Exports() { area_ = "e2e"; }
};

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

// A copy of the module must be the only one loaded, so it runs in a process of its own.
class RenamedModule : public Exports {
 protected:
  void SetUp() override {
    loadModule_ = false;
    Exports::SetUp();
    root_ = simdev::Root();
  }

  std::string root_;
};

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
        conformance::Module deepModule;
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
