// Files that pin a published byte layout: what the code writes now is compared with the bytes
// committed beside the test. ZEN_UPDATE_GOLDEN=1 rewrites them when the layout is meant to change.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/host_file.h"

namespace testkit {

inline void ExpectGoldenBytes(const std::string& path, const std::vector<uint8_t>& actual) {
  const char* update = std::getenv("ZEN_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") WriteHostFile(path, actual);
  const std::vector<uint8_t> golden = ReadHostBytes(path);
  ASSERT_FALSE(golden.empty()) << "no golden file " << path << "; run with ZEN_UPDATE_GOLDEN=1";
  EXPECT_EQ(golden.size(), actual.size()) << path;
  for (size_t i = 0; i < golden.size() && i < actual.size(); ++i) {
    if (golden[i] != actual[i]) {
      ADD_FAILURE() << path << ": byte " << i << " is " << int(actual[i]) << ", the published layout has "
                    << int(golden[i]);
      return;
    }
  }
}

}  // namespace testkit
