// A fresh device root for each test, and small helpers for device texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device_control.h"
#include "support/fresh_device_root.h"
#include "support/host_file.h"

class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = UseFreshDeviceRoot("platform"); }
  // The host path of a device path that must stay inside the root.
  std::string Host(const std::u16string& devicePath) { return simdev::Root() + "/" + simdev::ToUtf8(devicePath); }

  std::string folder_;
};

inline std::string Utf8(const WCHAR* s) { return s ? simdev::ToUtf8(s) : std::string("<null>"); }
