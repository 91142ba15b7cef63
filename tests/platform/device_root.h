// A fresh device root for each test, removed afterwards, and small helpers for device texts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device_control.h"

class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zen-platform-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name.data();
    ASSERT_TRUE(simdev::SetRoot(folder_));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // The host path of a device path that must stay inside the root.
  std::string Host(const std::u16string& devicePath) { return simdev::Root() + "/" + simdev::ToUtf8(devicePath); }

  std::string folder_;
};

inline std::string Utf8(const WCHAR* s) { return s ? simdev::ToUtf8(s) : std::string("<null>"); }
