// Pictures through DecompressImageIndirect as the plug-in asks for them, and their pixels read
// back, for the picture tests of both platforms.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"
#include "support/host_file.h"
#include "support/test_platform.h"

// Each test has a fresh device root.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { testplatform::FreshDeviceRoot("pictures"); }
};

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  return testkit::ReadHostBytes(std::string(ZEN_SOURCE_DIR) + "/tests/gdi/fixtures/" + name);
}

const COLORREF kGrid[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                              {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 255)}};

struct Stream {
  std::vector<uint8_t> data;
  size_t pos = 0;
  int reads = 0;
  LPSTR lastBuffer = nullptr;
  DWORD largestAsk = 0;
  int progress = 0;
};

inline DWORD CALLBACK StreamRead(LPSTR buffer, DWORD wanted, LPARAM user) {
  auto* s = reinterpret_cast<Stream*>(user);
  s->reads++;
  s->lastBuffer = buffer;
  s->largestAsk = std::max(s->largestAsk, wanted);
  size_t n = std::min<size_t>(wanted, s->data.size() - s->pos);
  if (n) memcpy(buffer, s->data.data() + s->pos, n);
  s->pos += n;
  return static_cast<DWORD>(n);
}

inline void CALLBACK StreamProgress(IImageRender*, BOOL complete, LPARAM user) {
  EXPECT_TRUE(complete);
  reinterpret_cast<Stream*>(user)->progress++;
}

struct Decoded {
  HRESULT hr = E_FAIL;
  HBITMAP bitmap = nullptr;
  Stream stream;
};

inline Decoded Decode(const std::vector<uint8_t>& bytes, int depth = 16, int maxW = 10000, int maxH = 10000) {
  Decoded d;
  d.stream.data = bytes;
  BYTE work[1024] = {};
  d.bitmap = reinterpret_cast<HBITMAP>(1);  // the decoder must overwrite it
  DecompressRequest r{};
  r.dwSize = 60;
  r.pbBuffer = work;
  r.dwBufferMax = sizeof(work);
  r.phBM = &d.bitmap;
  r.iBitDepth = depth;
  r.lParam = reinterpret_cast<LPARAM>(&d.stream);
  r.iScale = 100;
  r.iMaxWidth = maxW;
  r.iMaxHeight = maxH;
  r.pfnGetData = StreamRead;
  r.pfnImageProgress = StreamProgress;
  r.crTransparentOverride = 0xFFFFFFFF;
  d.hr = DecompressImageIndirect(&r);
  EXPECT_EQ(d.stream.lastBuffer, reinterpret_cast<LPSTR>(work)) << "reads go into the request's buffer";
  EXPECT_EQ(d.stream.largestAsk, DWORD(sizeof(work))) << "no read asks for more than the buffer holds";
  EXPECT_EQ(d.stream.progress, 1) << "progress is reported once";
  return d;
}

inline void ExpectPixels(HBITMAP bm, const std::vector<std::vector<COLORREF>>& rows, int tolerance, const std::string& what) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (size_t y = 0; y < rows.size(); y++)
    for (size_t x = 0; x < rows[y].size(); x++) {
      COLORREF got = GetPixel(dc, static_cast<int>(x), static_cast<int>(y)), want = rows[y][x];
      if (want == CLR_INVALID) continue;
      int worst = std::max({std::abs(GetRValue(got) - GetRValue(want)), std::abs(GetGValue(got) - GetGValue(want)),
                            std::abs(GetBValue(got) - GetBValue(want))});
      EXPECT_LE(worst, tolerance) << what << " pixel " << x << "," << y << ": saw " << std::hex << got << " wanted "
                                  << want;
    }
  SelectObject(dc, old);
  DeleteDC(dc);
}

