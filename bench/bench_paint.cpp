// Cost of one whole paint of a skin: background from memory, gauge and icon read from their
// files, both fonts made and both texts drawn. Measured beside pixman copying a 176 x 44 area
// directly, the least a paint of that area can cost.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "callgrind_count.h"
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

std::string NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  node->get_nodeName(&name);
  std::string text = name ? simdev::ToUtf8(reinterpret_cast<const char16_t*>(name)) : "";
  SysFreeString(name);
  return text;
}

// The first element named "plugin" under the node, with one reference held; null when none.
IXMLDOMNode* FindPluginNode(IXMLDOMNode* node) {
  if (NameOf(node) == "plugin") {
    node->AddRef();
    return node;
  }
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(node->get_childNodes(&children)) || children == nullptr) return nullptr;
  long count = 0;
  children->get_length(&count);
  IXMLDOMNode* found = nullptr;
  for (long i = 0; i < count && found == nullptr; ++i) {
    IXMLDOMNode* child = nullptr;
    if (children->get_item(i, &child) != S_OK || child == nullptr) continue;
    found = FindPluginNode(child);
    child->Release();
  }
  children->Release();
  return found;
}

// The example's layout read by the plug-in's own settings code, its pictures copied to the
// device paths the layout names.
bool SetUpExampleSkin(Scene* scene) {
  simdev::XmlError error;
  IXMLDOMNode* document = simdev::ParseXmlFile(kExampleFolder + "layout.xml", &error);
  if (document == nullptr) return false;
  IXMLDOMNode* plugin = FindPluginNode(document);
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

namespace {

// The console report, plus each run's time per iteration kept for the ratio printed at the end.
}  // namespace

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
  const double copy = reporter.Of("BM_PixmanCopyBaseline").realTime;
  if (paint > 0 && copy > 0) {
    std::printf("one whole paint: %.1f microseconds (target under 100), %.0f x pixman's copy of the area\n", paint,
                paint / copy);
  }
  callgrind_count::Print("one whole paint", "PaintOneEvent");
  return 0;
}
