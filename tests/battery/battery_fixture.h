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
#include "formats/little_endian.h"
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

  // The rate file's bytes for two rates, laid out as its format declares; `size` cuts it short
  // or lengthens it with `fill`.
  static std::vector<uint8_t> RateBytes(int32_t charge, int32_t discharge, size_t size = kRateFileSize,
                                        uint8_t fill = 0) {
    std::vector<uint8_t> bytes(kRateFileSize);
    PutLittleEndian32(bytes.data() + kRateFileChargeRate, (DWORD)charge);
    PutLittleEndian32(bytes.data() + kRateFileDischargeRate, (DWORD)discharge);
    bytes.resize(size, fill);
    return bytes;
  }

  // The rates followed by four more bytes: a learning step's rewrite leaves the file its own
  // size, so a file still longer shows that nothing was written.
  static void PutRatesWithTail(int32_t charge, int32_t discharge) {
    PutRateFile(RateBytes(charge, discharge, kRateFileSize + 4, 0x5A));
  }

  std::string root_;
};

inline std::string Utf8(const WCHAR* text) { return simdev::ToUtf8(std::u16string(text)); }

inline void SetText(WCHAR* target, size_t capacity, const std::u16string& text) {
  ASSERT_LT(text.size(), capacity);
  for (size_t i = 0; i < text.size(); ++i) target[i] = text[i];
  target[text.size()] = 0;
}
