// Helpers for the GDI conformance tests: their fixture and small makers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform.h"


// The GDI tests' fixture; the shared test main checks that each leaves no object alive.
class GdiTest : public ::testing::Test {};

// A DIB section header with room for a colour table or masks.
struct DibInfo {
  BITMAPINFOHEADER header{};
  DWORD extra[256] = {};
  DibInfo(int width, int height, int bpp, DWORD compression = BI_RGB) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bpp);
    header.biCompression = compression;
  }
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

inline HBITMAP Make565(int width, int height, void** bits = nullptr, bool topDown = true) {
  DibInfo info(width, topDown ? -height : height, 16, BI_BITFIELDS);
  info.extra[0] = 0xF800;
  info.extra[1] = 0x07E0;
  info.extra[2] = 0x001F;
  void* b = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, bits ? bits : &b, nullptr, 0);
  return bm;
}

inline HBITMAP Make888(int width, int height, int bpp = 24, void** bits = nullptr, bool topDown = true) {
  DibInfo info(width, topDown ? -height : height, bpp);
  void* b = nullptr;
  return CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, bits ? bits : &b, nullptr, 0);
}

// A memory DC holding a bitmap, released (and the bitmap deleted) on scope exit.
class MemDc {
 public:
  explicit MemDc(HBITMAP bitmap) : bitmap_(bitmap) {
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~MemDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  MemDc(const MemDc&) = delete;
  MemDc& operator=(const MemDc&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
  HDC dc_;
  HGDIOBJ old_;
};

inline void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc = {l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}
