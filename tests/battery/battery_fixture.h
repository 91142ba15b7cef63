// A fresh simulated device for each test: its own root folder, the default profile, and helpers
// to reach the rate file from the host side.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battery/plugin_state.h"
#include "formats/rate_file_format.h"
#include "device_control.h"
#include "support/fresh_device_root.h"
#include "support/host_file.h"

class BatteryDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UseFreshDeviceRoot("battery");
    std::filesystem::create_directories(simdev::HostPath(simdev::DocumentsFolder()));
  }

  static std::string RateFileHostPath() { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kRateFileName); }

  static bool RateFileExists() { return std::filesystem::exists(RateFileHostPath()); }

  static std::vector<uint8_t> RateFileBytes() { return testkit::ReadHostBytes(RateFileHostPath()); }

  static void PutRateFile(const std::vector<uint8_t>& bytes) { testkit::WriteHostFile(RateFileHostPath(), bytes); }

  // The rates, little-endian, followed by four more bytes: a learning step's rewrite leaves 8,
  // so a file still 12 bytes long shows that nothing was written.
  static void PutRatesWithTail(int32_t charge, int32_t discharge) {
    std::vector<uint8_t> bytes;
    for (int32_t v : {charge, discharge, (int32_t)0x5A5A5A5A}) {
      for (int i = 0; i < 4; ++i) bytes.push_back((uint8_t)(((uint32_t)v >> (8 * i)) & 0xFF));
    }
    PutRateFile(bytes);
  }

  std::string root_;
};

inline std::string Utf8(const WCHAR* text) { return simdev::ToUtf8(std::u16string(text)); }

inline void SetText(WCHAR* target, size_t capacity, const std::u16string& text) {
  ASSERT_LT(text.size(), capacity);
  for (size_t i = 0; i < text.size(); ++i) target[i] = text[i];
  target[text.size()] = 0;
}
