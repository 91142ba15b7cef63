// Cost of one whole paint of a skin: background from memory, gauge and icon read from their
// files, both fonts made and both texts drawn. Measured beside the floor of that work in the
// same run (the two files read and the pixel passes done by bare loops), and pixman copying the
// 176 x 44 area.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pixman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/plugin_node.h"
#include "callgrind_count.h"
#include "target_line.h"
#include "device_control.h"
#include "battery/duration_text.h"
#include "battery/estimator.h"
#include "display/paint.h"
#include "settings/layout_settings.h"

namespace {

const int kWidth = 176;
const int kBaselineHeight = 44;
const std::string kExampleFolder = std::string(ZEN_SOURCE_DIR) + "/examples/";

void CopyIntoDevice(const std::string& from, const std::u16string& devicePath) {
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
bool SetUpExampleSkin(Scene* scene) {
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

void SetUpScene(Scene* scene) {
  bench::UseFreshDeviceRoot("paint");
  // On battery at 57 percent with a learned rate, so both texts have something to show.
  simdev::SetPower(0, 1, 57);
  // The bundled example is part of the source tree; a paint of anything else would not be this figure.
  if (!SetUpExampleSkin(scene)) {
    std::fprintf(stderr, "bench_paint: cannot read %slayout.xml\n", kExampleFolder.c_str());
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

void TearDownScene(Scene* scene) { simdev::DeleteScreenDC(scene->screen); }

}  // namespace

extern "C" __attribute__((noinline)) void PaintOneEvent(Scene* scene) {
  Paint(scene->state, scene->background, &scene->event);
}

extern "C" __attribute__((noinline)) void PixmanCopyOfTheArea(pixman_image_t* source, pixman_image_t* target) {
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kBaselineHeight);
}

static void BM_PaintWholeSkin(benchmark::State& st) {
  Scene scene;
  SetUpScene(&scene);
  PaintOneEvent(&scene);  // the first paint decodes the background; every later one draws it from memory
  simdev::GdiCounts before = simdev::LiveGdiObjects();
  for (auto _ : st) PaintOneEvent(&scene);
  if (!(simdev::LiveGdiObjects() == before)) st.SkipWithError("GDI objects leaked");
  TearDownScene(&scene);
}
BENCHMARK(BM_PaintWholeSkin)->Unit(benchmark::kMicrosecond);

// The same paint with both texts switched off (their fonts are still made): the texts' share.
static void BM_PaintTextsSwitchedOff(benchmark::State& st) {
  Scene scene;
  SetUpScene(&scene);
  scene.state.m_showPercent = 0;
  scene.state.m_showTime = 0;
  PaintOneEvent(&scene);
  for (auto _ : st) PaintOneEvent(&scene);
  TearDownScene(&scene);
}
BENCHMARK(BM_PaintTextsSwitchedOff)->Unit(benchmark::kMicrosecond);

namespace {

// The least a paint of the example can cost, measured here and now: the two skin files read
// from the host with open, fstat, read and close, as a paint reads them every time; their rows
// copied out of the file; the background's rows copied; and a bare loop for each colour-keyed
// pass (the gauge's whole top half, its bottom half up to the charge, the icon's row). Texts
// are left out: drawing glyphs has no floor simpler than the font engine.
struct Floor {
  struct Picture {
    std::string hostPath;
    std::vector<uint8_t> file;
    std::vector<uint8_t> rows;  // the DIB section's pixels, 24-bit
    int width = 0, height = 0, stride = 0;
    size_t pixelOffset = 0;
  };
  Picture gauge, icon;
  int gaugeX = 0, gaugeY = 0, fill = 0, iconX = 0, iconY = 0;
  std::vector<uint16_t> screen, background;
};

bool ReadWholeFile(Floor::Picture* p) {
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

Floor::Picture PictureAt(LPCWSTR devicePath) {
  Floor::Picture p;
  p.hostPath = simdev::HostPath(reinterpret_cast<const char16_t*>(devicePath));
  if (!ReadWholeFile(&p) || p.file.size() < 54) {
    std::fprintf(stderr, "bench_paint: cannot read %s\n", p.hostPath.c_str());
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

void SetUpFloor(const Scene& scene, Floor* f) {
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
}

// One keyed pass: 24-bit source rows (bottom-up, as a BMP stores them) onto the 565 screen.
void KeyedPass(const Floor::Picture& p, int srcTop, int w, int h, uint16_t* screen, int x, int y) {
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

}  // namespace

void FloorFileReads(Floor* f) {
  for (Floor::Picture* p : {&f->gauge, &f->icon}) ReadWholeFile(p);
}

void FloorPixelPasses(Floor* f) {
  for (Floor::Picture* p : {&f->gauge, &f->icon})
    memcpy(p->rows.data(), p->file.data() + p->pixelOffset, std::min(p->rows.size(), p->file.size() - p->pixelOffset));
  memcpy(f->screen.data(), f->background.data(), f->screen.size() * 2);
  const int gh = f->gauge.height / 2;
  KeyedPass(f->gauge, 0, f->gauge.width, gh, f->screen.data(), f->gaugeX, f->gaugeY);
  KeyedPass(f->gauge, gh, f->fill, gh, f->screen.data(), f->gaugeX, f->gaugeY);
  KeyedPass(f->icon, 0, f->icon.width, f->icon.height / 2, f->screen.data(), f->iconX, f->iconY);
}

template <void (*Part)(Floor*)>
void BM_Floor(benchmark::State& st) {
  Scene scene;
  SetUpScene(&scene);
  Floor floor;
  SetUpFloor(scene, &floor);
  for (auto _ : st) {
    Part(&floor);
    benchmark::DoNotOptimize(floor.screen.data());
  }
  TearDownScene(&scene);
}
BENCHMARK(BM_Floor<FloorFileReads>)->Name("BM_FloorFileReads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor<FloorPixelPasses>)->Name("BM_FloorPixelPasses")->Unit(benchmark::kMicrosecond);

static void BM_PixmanCopyBaseline(benchmark::State& st) {
  std::vector<uint16_t> from(kWidth * kBaselineHeight, 0x1234), to(kWidth * kBaselineHeight);
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kBaselineHeight, (uint32_t*)from.data(), kWidth * 2);
  pixman_image_t* target =
      pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kBaselineHeight, (uint32_t*)to.data(), kWidth * 2);
  for (auto _ : st) {
    PixmanCopyOfTheArea(source, target);
    benchmark::DoNotOptimize(to.data());
  }
  pixman_image_unref(source);
  pixman_image_unref(target);
}
BENCHMARK(BM_PixmanCopyBaseline)->Unit(benchmark::kMicrosecond);


int main(int argc, char** argv) {
  if (const char* name = callgrind_count::OneEventRequested(argc, argv)) {
    Scene scene;
    SetUpScene(&scene);
    // Warm-up outside the counted function: the background's decode and the font cache.
    Paint(scene.state, scene.background, &scene.event);
    Paint(scene.state, scene.background, &scene.event);
    if (std::string(name) == "PaintOneEvent") PaintOneEvent(&scene);
    TearDownScene(&scene);
    return 0;
  }
  {
    Scene scene;
    SetUpScene(&scene);
    std::printf("skin: %s, %d x %d, texts \"%s\" and \"%s\"\n", scene.skin.c_str(), kWidth,
                (int)scene.state.m_height, simdev::ToUtf8(scene.state.m_percentText).c_str(),
                simdev::ToUtf8(scene.state.m_timeText).c_str());
    PaintOneEvent(&scene);
    simdev::SavePng(scene.screen, std::string(ZEN_BINARY_DIR) + "/bench_paint_frame.png");
    TearDownScene(&scene);
  }
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;
  const double paint = reporter.Of("BM_PaintWholeSkin").realTime;
  const double files = reporter.Of("BM_FloorFileReads").realTime, pixels = reporter.Of("BM_FloorPixelPasses").realTime;
  const double copy = reporter.Of("BM_PixmanCopyBaseline").realTime;
  if (paint > 0 && copy > 0) std::printf("one whole paint: %.1f us, %.0f x pixman's copy of the area\n", paint, paint / copy);
  std::printf("floor of the paint: %.1f us = the two skin files read %.1f us + the pixel passes %.1f us\n",
              files + pixels, files, pixels);
  target_line::AtMost("one whole paint against its floor", paint, files + pixels, "us", 2.0);
  callgrind_count::Print("one whole paint", "PaintOneEvent");
  return 0;
}
