// The example skin's paint set up on the device as the plug-in draws it, and the floor of that
// paint measured by bare loops: the two skin files read, the pixel passes, and the texts' pixels.
// Shared by the paint's benchmark and the replay's, whose OnEvent paints the same skin.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "battery/duration_text.h"
#include "battery/estimator.h"
#include "device_control.h"
#include "display/paint.h"
#include "settings/layout_settings.h"
#include "support/plugin_node.h"

namespace paint_floor {

inline const int kWidth = 176;
inline const int kBaselineHeight = 44;
inline const std::string kExampleFolder = std::string(ZEN_SOURCE_DIR) + "/examples/";

inline void CopyIntoDevice(const std::string& from, const std::u16string& devicePath) {
  std::string target = simdev::HostPath(devicePath);
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing);
}

struct Scene {
  PluginState state;
  ImageSurface background;
  HDC screen = nullptr;
  HostEvent event = {};
  std::string skin;
};

// The example's layout read by the plug-in's own settings code, its pictures copied to the
// device paths the layout names.
inline bool SetUpExampleSkin(Scene* scene) {
  simdev::XmlError error;
  IXMLDOMNode* document = simdev::ParseXmlFile(kExampleFolder + "layout.xml", &error);
  if (document == nullptr) return false;
  IXMLDOMNode* plugin = testkit::FindPluginNode(document);
  document->Release();
  if (plugin == nullptr) return false;
  for (const char* name : {"background.bmp", "gauge.bmp", "gauge-selected.bmp", "power.bmp", "power-selected.bmp"})
    CopyIntoDevice(kExampleFolder + name, u"\\Storage\\Zendrel\\" + simdev::FromUtf8(name));
  InitializeFromLayout(scene->state, 1, plugin);
  plugin->Release();
  scene->skin = "examples/layout.xml";
  return true;
}

inline void SetUpScene(Scene* scene, const std::string& rootName) {
  bench::UseFreshDeviceRoot(rootName);
  // On battery at 57 percent with a learned rate, so both texts have something to show.
  simdev::SetPower(0, 1, 57);
  // The bundled example is part of the source tree; a paint of anything else would not be this figure.
  if (!SetUpExampleSkin(scene)) {
    std::fprintf(stderr, "paint floor: cannot read %slayout.xml\n", kExampleFolder.c_str());
    std::exit(1);
  }
  scene->state.m_dischargeRate = 700;
  RefreshStatus(scene->state);
  BuildStatusTexts(scene->state);
  scene->screen = simdev::CreateScreenDC(kWidth, scene->state.m_height);
  SetTextColor(scene->screen, RGB(255, 255, 255));
  SetBkMode(scene->screen, TRANSPARENT);
  scene->event.kind = HOST_EVENT_PAINT;
  scene->event.hdc = scene->screen;
  scene->event.rect = RECT{0, 0, kWidth, scene->state.m_height};
}

inline void TearDownScene(Scene* scene) { simdev::DeleteScreenDC(scene->screen); }

// The least a paint of the example can cost, measured here and now: the two skin files read
// from the host with open, fstat, read and close, as a paint reads them every time; their rows
// copied out of the file; the background's rows copied; and a bare loop for each colour-keyed
// pass (the gauge's whole top half, its bottom half up to the charge, the icon's row); and each
// text's pixels: its coverage, as the device's font engine gives it for these glyphs (cached
// there as here), put into a mask and blended in the text's colour onto the screen.
struct Floor {
  struct Picture {
    std::string hostPath;
    std::vector<uint8_t> file;
    std::vector<uint8_t> rows;  // the DIB section's pixels, 24-bit
    int width = 0, height = 0, stride = 0;
    size_t pixelOffset = 0;
  };
  struct Text {
    std::vector<uint8_t> coverage, mask;
    int left = 0, top = 0, width = 0, height = 0;
  };
  Picture gauge, icon;
  Text texts[2];
  int gaugeX = 0, gaugeY = 0, fill = 0, iconX = 0, iconY = 0;
  std::vector<uint16_t> screen, background;
};

inline bool ReadWholeFile(Floor::Picture* p) {
  int fd = open(p->hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && st.st_size > 0;
  if (ok) {
    p->file.resize(static_cast<size_t>(st.st_size));
    ok = read(fd, p->file.data(), p->file.size()) == static_cast<ssize_t>(p->file.size());
  }
  close(fd);
  return ok;
}

inline Floor::Picture PictureAt(LPCWSTR devicePath) {
  Floor::Picture p;
  p.hostPath = simdev::HostPath(reinterpret_cast<const char16_t*>(devicePath));
  if (!ReadWholeFile(&p) || p.file.size() < 54) {
    std::fprintf(stderr, "paint floor: cannot read %s\n", p.hostPath.c_str());
    std::exit(1);
  }
  auto le32 = [&](size_t at) { return int(p.file[at] | p.file[at + 1] << 8 | p.file[at + 2] << 16 | p.file[at + 3] << 24); };
  p.pixelOffset = static_cast<size_t>(le32(10));
  p.width = le32(18);
  p.height = le32(22);
  p.stride = (p.width * 3 + 3) & ~3;
  p.rows.resize(static_cast<size_t>(p.stride) * p.height);
  return p;
}

// One text's coverage as the device draws it: the plug-in's own paint with that text alone shown,
// white on black into a 32-bit picture, kept within the box its ink covers.
inline Floor::Text TextCoverage(const Scene& scene, bool percent) {
  Floor::Text t;
  PluginState s = scene.state;
  s.m_showBackground = 0;
  s.m_showSkin = 0;
  s.m_showState = 0;
  if (percent) s.m_showTime = 0;
  else s.m_showPercent = 0;
  const int height = s.m_height;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dc || !picture || !bits) {
    std::fprintf(stderr, "paint floor: cannot make a picture to draw the texts into\n");
    std::exit(1);
  }
  HGDIOBJ old = SelectObject(dc, picture);
  std::memset(bits, 0, static_cast<size_t>(kWidth) * height * 4);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  ImageSurface background;
  HostEvent event = scene.event;
  event.hdc = dc;
  Paint(s, background, &event);
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  int left = kWidth, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (px[y * kWidth + x] & 0xFF) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right >= 0) {
    t.left = left, t.top = top, t.width = right - left + 1, t.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) t.coverage.push_back(static_cast<uint8_t>(px[y * kWidth + x] & 0xFF));
    t.mask.resize(t.coverage.size());
  }
  SelectObject(dc, old);
  DeleteObject(picture);
  DeleteDC(dc);
  return t;
}

inline void SetUpFloor(const Scene& scene, Floor* f) {
  const PluginState& s = scene.state;
  f->gauge = PictureAt(s.m_skinUnselectedPath);
  f->icon = PictureAt(s.m_stateUnselectedPath);
  f->gaugeX = s.m_skinX;
  f->gaugeY = s.m_skinY;
  f->fill = s.m_marginLeft + (f->gauge.width - s.m_marginLeft - s.m_marginRight) * (int)s.m_currentPercent / 100;
  f->iconX = s.m_stateX;
  f->iconY = s.m_stateY;
  f->screen.assign(static_cast<size_t>(kWidth) * s.m_height, 0);
  f->background.assign(static_cast<size_t>(kWidth) * s.m_height, 0x1234);
  if (s.m_showPercent) f->texts[0] = TextCoverage(scene, true);
  if (s.m_showTime) f->texts[1] = TextCoverage(scene, false);
}

// One keyed pass: 24-bit source rows (bottom-up, as a BMP stores them) onto the 565 screen.
inline void KeyedPass(const Floor::Picture& p, int srcTop, int w, int h, uint16_t* screen, int x, int y) {
  for (int j = 0; j < h; j++) {
    const uint8_t* in = p.rows.data() + static_cast<size_t>(p.height - 1 - (srcTop + j)) * p.stride;
    uint16_t* out = screen + static_cast<size_t>(y + j) * kWidth + x;
    for (int i = 0; i < w; i++) {
      const uint8_t* px = in + 3 * i;
      if (px[0] == 0xFF && px[1] == 0 && px[2] == 0xFF) continue;
      out[i] = static_cast<uint16_t>((px[2] >> 3) << 11 | (px[1] >> 2) << 5 | px[0] >> 3);
    }
  }
}

inline void FloorFileReads(Floor* f) {
  for (Floor::Picture* p : {&f->gauge, &f->icon}) ReadWholeFile(p);
}

inline void FloorPixelPasses(Floor* f) {
  for (Floor::Picture* p : {&f->gauge, &f->icon})
    memcpy(p->rows.data(), p->file.data() + p->pixelOffset, std::min(p->rows.size(), p->file.size() - p->pixelOffset));
  memcpy(f->screen.data(), f->background.data(), f->screen.size() * 2);
  const int gh = f->gauge.height / 2;
  KeyedPass(f->gauge, 0, f->gauge.width, gh, f->screen.data(), f->gaugeX, f->gaugeY);
  KeyedPass(f->gauge, gh, f->fill, gh, f->screen.data(), f->gaugeX, f->gaugeY);
  KeyedPass(f->icon, 0, f->icon.width, f->icon.height / 2, f->screen.data(), f->iconX, f->iconY);
}

// Each text's glyph coverage put into its mask, then the mask blended in white onto the screen.
inline void FloorTextPixels(Floor* f) {
  for (Floor::Text& t : f->texts) {
    if (t.coverage.empty()) continue;
    std::memcpy(t.mask.data(), t.coverage.data(), t.mask.size());
    for (int j = 0; j < t.height; ++j) {
      const uint8_t* a = t.mask.data() + static_cast<size_t>(j) * t.width;
      uint16_t* out = f->screen.data() + static_cast<size_t>(t.top + j) * kWidth + t.left;
      for (int i = 0; i < t.width; ++i) {
        const unsigned cover = a[i];
        if (cover == 0) continue;
        const unsigned p = out[i], keep = 255 - cover;
        const unsigned r = ((p >> 11) * keep + 31 * cover) / 255, g = (((p >> 5) & 63) * keep + 63 * cover) / 255,
                       b = ((p & 31) * keep + 31 * cover) / 255;
        out[i] = static_cast<uint16_t>(r << 11 | g << 5 | b);
      }
    }
  }
}

// The pixel work of one paint: the pixel passes and the texts' pixels.
inline void FloorPixelsAndTexts(Floor* f) {
  FloorPixelPasses(f);
  FloorTextPixels(f);
}

}  // namespace paint_floor
