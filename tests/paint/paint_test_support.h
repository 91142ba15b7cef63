// A plug-in state and a host DC ready to paint, with skins written into the simulated device.
#pragma once

#include <gtest/gtest.h>

#include "../image/image_test_support.h"
#include "display/paint.h"

namespace painttest {

using imgtest::Canvas;

inline void SetPath(WCHAR* field, const char16_t* path) { StringCchCopyW(field, kPathCapacity, imgtest::W(path)); }

// Paints once and checks that every GDI object made for it is gone and the DC keeps its font.
inline void PaintAndCheckRelease(PluginState& state, ImageSurface& background, const HostEvent& event) {
  simdev::GdiCounts before = simdev::LiveGdiObjects();
  HGDIOBJ font = GetCurrentObject(event.hdc, OBJ_FONT);
  HGDIOBJ bitmap = GetCurrentObject(event.hdc, OBJ_BITMAP);
  Paint(state, background, &event);
  simdev::GdiCounts after = simdev::LiveGdiObjects();
  EXPECT_EQ(after.dcs, before.dcs);
  EXPECT_EQ(after.bitmaps, before.bitmaps);
  EXPECT_EQ(after.fonts, before.fonts);
  EXPECT_EQ(after.brushes, before.brushes);
  EXPECT_EQ(GetCurrentObject(event.hdc, OBJ_FONT), font);
  EXPECT_EQ(GetCurrentObject(event.hdc, OBJ_BITMAP), bitmap);
}

inline HostEvent PaintEvent(HDC hdc, RECT rect, BOOL selected) {
  HostEvent event = {};
  event.kind = HOST_EVENT_PAINT;
  event.hdc = hdc;
  event.selected = selected;
  event.rect = rect;
  return event;
}

}  // namespace painttest
