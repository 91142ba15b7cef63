// Cost of one whole paint of a skin: background from memory, gauge and icon read from their
// files, both fonts made and both texts drawn. Measured beside pixman copying the same 176 x 40
// area directly, the least a paint of that area can cost.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "callgrind_count.h"
#include "device_control.h"
#include "display/paint.h"

namespace {

const int kWidth = 176;
const int kHeight = 40;
// The skin the paint tests compare with their golden picture.
const std::string kSkinFolder = std::string(ZEN_SOURCE_DIR) + "/tests/paint/fixtures/";

void CopyIntoDevice(const char* name) {
  std::string target = simdev::HostPath(u"\\Storage\\Skins\\" + simdev::FromUtf8(name));
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::filesystem::copy_file(kSkinFolder + name, target, std::filesystem::copy_options::overwrite_existing);
}

void SetPath(WCHAR* field, const char16_t* path) {
  StringCchCopyW(field, kPathCapacity, reinterpret_cast<LPCWSTR>(path));
}

struct Scene {
  PluginState state;
  ImageSurface background;
  HDC screen = nullptr;
  HostEvent event = {};
};

void SetUpScene(Scene* scene) {
  const std::string root = std::string(ZEN_BINARY_DIR) + "/bench-roots/paint";
  std::filesystem::remove_all(root);
  simdev::SetRoot(root);
  for (const char* name : {"background.bmp", "gauge.bmp", "icon.bmp"}) CopyIntoDevice(name);
  PluginState& s = scene->state;
  s.m_showBackground = 1;
  SetPath(s.m_backgroundPath, u"\\Storage\\Skins\\background.bmp");
  s.m_showSkin = 1;
  SetPath(s.m_skinUnselectedPath, u"\\Storage\\Skins\\gauge.bmp");
  SetPath(s.m_skinSelectedPath, u"\\Storage\\Skins\\gauge.bmp");
  s.m_skinX = 6;
  s.m_skinY = 6;
  s.m_marginLeft = 2;
  s.m_marginRight = 10;
  s.m_showState = 1;
  SetPath(s.m_stateUnselectedPath, u"\\Storage\\Skins\\icon.bmp");
  SetPath(s.m_stateSelectedPath, u"\\Storage\\Skins\\icon.bmp");
  s.m_stateX = 80;
  s.m_stateY = 12;
  s.m_currentPercent = 57;
  s.m_acLineStatus = 1;
  s.m_showPercent = 1;
  s.m_percentX = 106;
  s.m_percentY = 3;
  s.m_percentFontSize = 16;
  s.m_percentFontWeight = 700;
  s.m_showTime = 1;
  s.m_timeX = 106;
  s.m_timeY = 23;
  s.m_timeFontSize = 13;
  StringCchCopyW(s.m_percentText, kPercentTextCapacity, TEXT("57%"));
  StringCchCopyW(s.m_timeText, kTimeTextCapacity, TEXT("3 H 20 M"));
  scene->screen = simdev::CreateScreenDC(kWidth, kHeight);
  SetTextColor(scene->screen, RGB(255, 255, 255));
  SetBkMode(scene->screen, TRANSPARENT);
  scene->event.kind = HOST_EVENT_PAINT;
  scene->event.hdc = scene->screen;
  scene->event.rect = RECT{0, 0, kWidth, kHeight};
}

void TearDownScene(Scene* scene) { simdev::DeleteScreenDC(scene->screen); }

}  // namespace

extern "C" __attribute__((noinline)) void PaintOneEvent(Scene* scene) {
  Paint(scene->state, scene->background, &scene->event);
}

extern "C" __attribute__((noinline)) void PixmanCopyOfTheArea(pixman_image_t* source, pixman_image_t* target) {
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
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
  std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, (uint32_t*)from.data(), kWidth * 2);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, (uint32_t*)to.data(), kWidth * 2);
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
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) microseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Of(const std::string& name) const {
    auto it = microseconds_.find(name);
    return it == microseconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> microseconds_;
};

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
  std::printf("skin: tests/paint/fixtures (background 176x40, gauge 72x28, icon 16x32, both texts)\n");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double paint = reporter.Of("BM_PaintWholeSkin");
  const double copy = reporter.Of("BM_PixmanCopyBaseline");
  if (paint > 0 && copy > 0) {
    std::printf("one whole paint: %.1f microseconds (target under 100), %.0f x pixman's copy of the area\n", paint,
                paint / copy);
  }
  callgrind_count::Print("one whole paint", "PaintOneEvent");
  return 0;
}
