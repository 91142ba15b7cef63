// Cost of one whole paint of a skin: background from memory, gauge and icon read from their
// files, both fonts made and both texts drawn. Measured beside the floor of that work in the
// same run (the two files read, the pixel passes and the texts' pixels done by bare loops), and
// pixman copying the 176 x 44 area.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "callgrind_count.h"
#include "paint_floor.h"
#include "target_line.h"

using namespace paint_floor;

extern "C" __attribute__((noinline)) void PaintOneEvent(Scene* scene) {
  Paint(scene->state, scene->background, &scene->event);
}

extern "C" __attribute__((noinline)) void PixmanCopyOfTheArea(pixman_image_t* source, pixman_image_t* target) {
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kBaselineHeight);
}

static void BM_PaintWholeSkin(benchmark::State& st) {
  Scene scene;
  SetUpScene(&scene, "paint");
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
  SetUpScene(&scene, "paint");
  scene.state.m_showPercent = 0;
  scene.state.m_showTime = 0;
  PaintOneEvent(&scene);
  for (auto _ : st) PaintOneEvent(&scene);
  TearDownScene(&scene);
}
BENCHMARK(BM_PaintTextsSwitchedOff)->Unit(benchmark::kMicrosecond);

namespace {

template <void (*Part)(Floor*)>
void BM_Floor(benchmark::State& st) {
  Scene scene;
  SetUpScene(&scene, "paint");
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
BENCHMARK(BM_Floor<FloorTextPixels>)->Name("BM_FloorTextPixels")->Unit(benchmark::kMicrosecond);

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

}  // namespace

int main(int argc, char** argv) {
  if (const char* name = callgrind_count::OneEventRequested(argc, argv)) {
    Scene scene;
    SetUpScene(&scene, "paint");
    // Warm-up outside the counted function: the background's decode and the font cache.
    Paint(scene.state, scene.background, &scene.event);
    Paint(scene.state, scene.background, &scene.event);
    if (std::string(name) == "PaintOneEvent") PaintOneEvent(&scene);
    TearDownScene(&scene);
    return 0;
  }
  {
    Scene scene;
    SetUpScene(&scene, "paint");
    std::printf("skin: %s, %d x %d, texts \"%s\" and \"%s\"\n", scene.skin.c_str(), kWidth,
                (int)scene.state.m_height, simdev::ToUtf8(scene.state.m_percentText).c_str(),
                simdev::ToUtf8(scene.state.m_timeText).c_str());
    PaintOneEvent(&scene);
    Floor floor;
    SetUpFloor(scene, &floor);
    std::printf("the texts' ink as the device draws it: %d x %d and %d x %d pixels\n", floor.texts[0].width,
                floor.texts[0].height, floor.texts[1].width, floor.texts[1].height);
    simdev::SavePng(scene.screen, std::string(ZEN_BINARY_DIR) + "/bench_paint_frame.png");
    TearDownScene(&scene);
  }
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;
  const double paint = reporter.Of("BM_PaintWholeSkin").realTime;
  const double files = reporter.Of("BM_FloorFileReads").realTime, pixels = reporter.Of("BM_FloorPixelPasses").realTime;
  const double texts = reporter.Of("BM_FloorTextPixels").realTime;
  const double copy = reporter.Of("BM_PixmanCopyBaseline").realTime;
  if (paint > 0 && copy > 0) std::printf("one whole paint: %.1f us, %.0f x pixman's copy of the area\n", paint, paint / copy);
  std::printf("floor of the paint: %.1f us = the two skin files read %.1f us + the pixel passes %.1f us + the texts' "
              "pixels %.1f us\n",
              files + pixels + texts, files, pixels, texts);
  target_line::AtMost("one whole paint against its floor", paint, files + pixels + texts, "us", 1.25);
  callgrind_count::Print("one whole paint", "PaintOneEvent");
  return 0;
}
