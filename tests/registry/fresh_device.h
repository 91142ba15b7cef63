// Each test gets its own device root, so the registry starts empty and its file is the test's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device_control.h"

class FreshDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    root_ = std::string(ZEN_BINARY_DIR) + "/test-roots/registry/" + name;
    std::filesystem::remove_all(root_);
    ASSERT_TRUE(simdev::SetRoot(root_)) << root_;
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
