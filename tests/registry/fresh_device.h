// Each test gets its own device root, so the registry starts empty and its file is the test's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device_control.h"
#include "support/fresh_device_root.h"
#include "support/host_file.h"

class FreshDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UseFreshDeviceRoot("registry");
  }

  // Makes the registry read its file again, as a new boot of the device would.
  void Reboot() { RebootDevice(root_); }

  std::string root_;
};
