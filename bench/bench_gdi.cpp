// The simulated GDI's raster calls against the pixman calls they wrap, on the same buffers, and a
// same-format screen copy against memcpy of the same bytes. Prints a table of speed ratios
// (baseline time / GDI time): the targets are 0.8 against pixman and 0.5 against memcpy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform.h"

namespace {

struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
  pixman_image_t* image = nullptr;  // pixman's own view of the same bits
  int stride = 0;
};

Surface MakeSurface(int w, int h, int bpp) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = -h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bpp);
  info.header.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  Surface s;
  s.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &s.bits, nullptr, 0);
  s.dc = CreateCompatibleDC(nullptr);
  s.old = SelectObject(s.dc, s.bitmap);
  s.stride = ((w * bpp + 31) / 32) * 4;
  s.image = pixman_image_create_bits(bpp == 16 ? PIXMAN_r5g6b5 : bpp == 24 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8, w, h,
                                     static_cast<uint32_t*>(s.bits), s.stride);
  // A pattern with magenta runs, so the colour key has work to do.
  auto* p = static_cast<uint8_t*>(s.bits);
  for (int i = 0; i < s.stride * h; i++) p[i] = static_cast<uint8_t>((i * 37) >> 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 7) SetPixel(s.dc, x, y, RGB(255, 0, 255));
  return s;
}

struct Scene {
  int w, h;
  Surface src565, dst565, dst888, half565;
  pixman_image_t* keyMask = nullptr;
  std::vector<uint8_t> maskBytes;
};

Scene& SceneFor(int w, int h) {
  static std::map<int, Scene> scenes;
  auto it = scenes.find(w * 100000 + h);
  if (it != scenes.end()) return it->second;
  Scene& s = scenes[w * 100000 + h];
  s.w = w;
  s.h = h;
  s.src565 = MakeSurface(w, h, 16);
  s.dst565 = MakeSurface(w, h, 16);
  s.dst888 = MakeSurface(w, h, 24);
  s.half565 = MakeSurface(w / 2, h / 2, 16);
  // The mask TransparentImage builds for this source and key, made once for the direct call.
  int maskStride = (w + 3) & ~3;
  s.maskBytes.assign(static_cast<size_t>(maskStride) * h + 4, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      s.maskBytes[y * maskStride + x] = GetPixel(s.src565.dc, x, y) == RGB(255, 0, 255) ? 0 : 0xFF;
  s.keyMask = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(s.maskBytes.data()), maskStride);
  return s;
}

void SetScale(pixman_image_t* image, int dw, int dh, int sw, int sh) {
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(double(sw) / dw);
  t.matrix[1][1] = pixman_double_to_fixed(double(sh) / dh);
  pixman_image_set_transform(image, &t);
  pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

struct Size {
  const char* name;
  int w, h;
};
const Size kSizes[] = {{"screen 240x320", 240, 320}, {"skin 100x40", 100, 40}};


template <typename F>
void Add(const std::string& op, const Size& size, const char* who, F body) {
  benchmark::RegisterBenchmark((op + "/" + size.name + "/" + who).c_str(), [=](benchmark::State& state) {
    Scene& s = SceneFor(size.w, size.h);
    for (auto _ : state) {
      body(s);
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(s.w) * s.h * 2);
  });
}

void RegisterAll() {
  for (const Size& size : kSizes) {
    Add("BitBlt 565->565", size, "gdi",
        [](Scene& s) { BitBlt(s.dst565.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, SRCCOPY); });
    Add("BitBlt 565->565", size, "pixman", [](Scene& s) {
      pixman_blt(static_cast<uint32_t*>(s.src565.bits), static_cast<uint32_t*>(s.dst565.bits), s.src565.stride / 4,
                 s.dst565.stride / 4, 16, 16, 0, 0, 0, 0, s.w, s.h);
    });
    Add("BitBlt 565->565", size, "memcpy",
        [](Scene& s) { memcpy(s.dst565.bits, s.src565.bits, static_cast<size_t>(s.src565.stride) * s.h); });
    Add("BitBlt 565->888", size, "gdi",
        [](Scene& s) { BitBlt(s.dst888.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, SRCCOPY); });
    Add("BitBlt 565->888", size, "pixman", [](Scene& s) {
      pixman_image_composite32(PIXMAN_OP_SRC, s.src565.image, nullptr, s.dst888.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
    });
    Add("StretchBlt 2x", size, "gdi", [](Scene& s) {
      StretchBlt(s.dst565.dc, 0, 0, s.w, s.h, s.half565.dc, 0, 0, s.w / 2, s.h / 2, SRCCOPY);
    });
    Add("StretchBlt 2x", size, "pixman", [](Scene& s) {
      SetScale(s.half565.image, s.w, s.h, s.w / 2, s.h / 2);
      pixman_image_composite32(PIXMAN_OP_SRC, s.half565.image, nullptr, s.dst565.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
      pixman_image_set_transform(s.half565.image, nullptr);
    });
    Add("TransparentImage", size, "gdi", [](Scene& s) {
      TransparentImage(s.dst565.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, s.w, s.h, RGB(255, 0, 255));
    });
    Add("TransparentImage", size, "pixman", [](Scene& s) {
      pixman_image_composite32(PIXMAN_OP_OVER, s.src565.image, s.keyMask, s.dst565.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
    });
    Add("FillRect", size, "gdi", [](Scene& s) {
      static HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
      RECT r = {0, 0, s.w, s.h};
      FillRect(s.dst565.dc, &r, brush);
    });
    Add("FillRect", size, "pixman", [](Scene& s) {
      pixman_color_t c = {10 * 257, 200 * 257, 30 * 257, 0xFFFF};
      pixman_rectangle16_t r = {0, 0, static_cast<uint16_t>(s.w), static_cast<uint16_t>(s.h)};
      pixman_image_fill_rectangles(PIXMAN_OP_SRC, s.dst565.image, &c, 1, &r);
    });
  }
}

// The figures by call, size and implementation ("BitBlt 565->565/176x220/gdi").
std::map<std::string, std::map<std::string, std::map<std::string, double>>> TimesOf(const bench::FigureReporter& r) {
  std::map<std::string, std::map<std::string, std::map<std::string, double>>> times;
  for (const auto& [name, figures] : r.All()) {
    size_t a = name.find('/'), b = name.rfind('/');
    if (a == std::string::npos || a == b) continue;
    times[name.substr(0, a)][name.substr(a + 1, b - a - 1)][name.substr(b + 1)] = figures.realTime;
  }
  return times;
}

void PrintSummary(const bench::FigureReporter& reporter) {
  auto times = TimesOf(reporter);
  printf("\n%-18s %-16s %10s %10s %8s %10s %8s\n", "call", "size", "gdi ns", "pixman ns", "ratio", "memcpy ns", "ratio");
  for (auto& op : times)
    for (auto& size : op.second) {
      std::map<std::string, double>& t = size.second;
      double gdi = t["gdi"], pix = t["pixman"];
      printf("%-18s %-16s %10.0f %10.0f %8.2f", op.first.c_str(), size.first.c_str(), gdi, pix, pix / gdi);
      if (t.count("memcpy")) printf(" %10.0f %8.2f", t["memcpy"], t["memcpy"] / gdi);
      printf("\n");
    }
  printf("ratio = baseline time / GDI time; targets: >= 0.80 against pixman, >= 0.50 against memcpy (full screen)\n");
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;
  PrintSummary(reporter);
  return 0;
}
