// Each test gets its own device root, so the registry starts empty and its file is the test's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device_control.h"
#include "support/fresh_device_root.h"

class FreshDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UseFreshDeviceRoot("registry");
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Makes the registry read its file again, as a new boot of the device would.
  void Reboot() {
    ASSERT_TRUE(simdev::SetRoot(root_ + "-elsewhere"));
    simdev::RegistryText();
    ASSERT_TRUE(simdev::SetRoot(root_));
  }

  std::string root_;
};
