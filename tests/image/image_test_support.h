// Pictures written into the simulated device, a recording decoder entry, and pixel helpers,
// shared by the image and paint tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device_control.h"
#include "image/ImageSurface.h"
#include "platform.h"
#include "support/bmp_file.h"
#include "support/host_file.h"

namespace imgtest {

using testkit::BmpFile;
using testkit::PixelFn;
using testkit::Solid;

// Writes bytes at a device path ("\Storage\a.bmp"), creating its folders.
inline void WriteDeviceFile(const std::u16string& devicePath, const std::vector<uint8_t>& bytes) {
  std::string host = simdev::HostPath(devicePath);
  ASSERT_FALSE(host.empty());
  testkit::WriteHostFile(host, bytes);
}

// A valid PNG of the given pixels, made by the device's own PNG writer.
inline std::vector<uint8_t> MakePng(int width, int height, const PixelFn& pixel) {
  std::u16string devicePath = u"\\Temp\\png_source.bmp";
  WriteDeviceFile(devicePath, BmpFile(width, height, pixel));
  HBITMAP bitmap = SHLoadDIBitmap(reinterpret_cast<LPCWSTR>(devicePath.c_str()));
  EXPECT_NE(bitmap, nullptr);
  std::string host = simdev::HostPath(u"\\Temp\\png_source.png");
  std::string error;
  EXPECT_TRUE(simdev::SaveBitmapPng(bitmap, host, &error)) << error;
  DeleteObject(bitmap);
  return testkit::ReadHostBytes(host);
}

inline uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Rewrites the IHDR width and height of a PNG and mends the chunk's CRC, so only the size is wrong.
inline std::vector<uint8_t> WithPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  put(29, Crc32(&png[12], 17));
  return png;
}

inline LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// A memory DC holding a bitmap in the screen's format, filled with one colour.
struct Canvas {
  HDC dc = nullptr;
  Canvas(int width, int height, COLORREF fill) {
    dc = simdev::CreateScreenDC(width, height);
    Fill(0, 0, width, height, fill);
  }
  ~Canvas() { simdev::DeleteScreenDC(dc); }
  void Fill(int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r = {left, top, right, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// One decode the device was asked for: the request, and the sizes the decoder asked the read
// callback for with what it answered.
struct DecodeRecord {
  DecompressRequest request;
  std::vector<uint8_t> bufferOnEntry;
  std::vector<DWORD> readSizes;
  std::vector<DWORD> readResults;
};

inline std::vector<DecodeRecord>& Decodes() {
  static std::vector<DecodeRecord> records;
  return records;
}

// Records every decode the device is asked for while it lives.
struct RecordDecodes : simdev::DecompressObserver {
  RecordDecodes() {
    Decodes().clear();
    simdev::SetDecompressObserver(this);
  }
  ~RecordDecodes() { simdev::SetDecompressObserver(nullptr); }
  RecordDecodes(const RecordDecodes&) = delete;
  RecordDecodes& operator=(const RecordDecodes&) = delete;
  size_t count() const { return Decodes().size(); }

  void OnRequest(const DecompressRequest& request) override {
    DecodeRecord record;
    record.request = request;
    record.bufferOnEntry.assign(request.pbBuffer, request.pbBuffer + request.dwBufferMax);
    Decodes().push_back(record);
  }
  void OnRead(DWORD wanted, DWORD answered) override {
    Decodes().back().readSizes.push_back(wanted);
    Decodes().back().readResults.push_back(answered);
  }
};

}  // namespace imgtest
