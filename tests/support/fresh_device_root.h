// A device root of its own for the running test, emptied first, with the default profile.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "device_control.h"

// Answers the host folder that is now the device root: build/test-roots/<program>/<area>/<suite>.<test>.
// The program's name keeps apart two programs built from the same tests and run side by side.
inline std::string UseFreshDeviceRoot(const char* area) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string root =
      std::string(ZEN_BINARY_DIR) + "/test-roots/" + program_invocation_short_name + "/" + area + "/" + name;
  std::filesystem::remove_all(root);
  simdev::SetProfile(simdev::KnownProfiles().front());
  EXPECT_TRUE(simdev::SetRoot(root)) << root;
  return root;
}

// Makes the device read its registry file again, as a new boot does: another root for a moment,
// then the same one.
inline void RebootDevice(const std::string& root) {
  ASSERT_TRUE(simdev::SetRoot(root + "-elsewhere"));
  simdev::RegistryText();
  ASSERT_TRUE(simdev::SetRoot(root));
}
