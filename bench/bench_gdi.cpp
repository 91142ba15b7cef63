// The simulated GDI's raster calls against the pixman calls they wrap, on the same buffers, and the
// copies whose floor is a memcpy (a same-format screen copy, a 565 colour-keyed copy) against
// memcpy of the same bytes. Prints a table of speed ratios (baseline time / GDI time) and the
// targets: 0.8 against pixman, 0.5 (copy) and 0.3 (keyed copy) against memcpy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform.h"
#include "target_line.h"

namespace {

// One block of pixels that three rivals can reach: GDI draws through dc, pixman through image, and
// memcpy through bits. Since all of them share the same memory, a timing difference comes from the
// call and not from the buffer. The image does not own the pixels, so it is usable only while
// bitmap exists.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
  pixman_image_t* image = nullptr;  // pixman's own view of the same bits
  int stride = 0;
};

Surface MakeSurface(int w, int h, int bpp) {
  // BITMAPINFO has room for a single colour entry, so this struct puts the three channel masks
  // directly behind the header, where BI_BITFIELDS expects them.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  // A negative height makes the bitmap top-down: row 0 comes first in memory, which is what pixman
  // assumes with a positive stride.
  info.header.biHeight = -h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bpp);
  // A 16-bit BI_RGB bitmap would be 555, so 565 has to be spelled out with masks. The 24 and
  // 32-bit bitmaps use BI_RGB, and the masks are then ignored.
  info.header.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  Surface s;
  s.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &s.bits, nullptr, 0);
  s.dc = CreateCompatibleDC(nullptr);
  s.old = SelectObject(s.dc, s.bitmap);
  // DIB rows are padded to whole 32-bit words, and pixman must step by the same amount. For 100
  // pixels at 24 bits: (2400 + 31) / 32 = 75 words, so 300 bytes.
  s.stride = ((w * bpp + 31) / 32) * 4;
  s.image = pixman_image_create_bits(bpp == 16 ? PIXMAN_r5g6b5 : bpp == 24 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8, w, h,
                                     static_cast<uint32_t*>(s.bits), s.stride);
  // A pattern with magenta runs, so the colour key has work to do.
  auto* p = static_cast<uint8_t*>(s.bits);
  for (int i = 0; i < s.stride * h; i++) p[i] = static_cast<uint8_t>((i * 37) >> 3);
  // This has to follow the byte pattern, which would overwrite it. SetPixel encodes the key for
  // each depth, and columns 0, 7, 14 and so on receive it, the same rule by which SceneFor fills
  // its mask.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 7) SetPixel(s.dc, x, y, RGB(255, 0, 255));
  return s;
}

struct Scene {
  int w, h;
  Surface src565, src888, src8888, dst565, dst888, dst8888, half565;
  pixman_image_t* keyMask = nullptr;
  std::vector<uint8_t> maskBytes;
};

// Builds the surfaces of a size on first use and returns the same ones afterwards, so benchmarks
// of one size share sources and destinations, and a destination starts with what the previous call
// left in it. The key joins both numbers, 240 x 320 giving 24000320, and stays unique while h is
// below 100000. References stay valid as scenes are added, because std::map does not move its
// nodes.
Scene& SceneFor(int w, int h) {
  static std::map<int, Scene> scenes;
  auto it = scenes.find(w * 100000 + h);
  if (it != scenes.end()) return it->second;
  Scene& s = scenes[w * 100000 + h];
  s.w = w;
  s.h = h;
  s.src565 = MakeSurface(w, h, 16);
  s.src888 = MakeSurface(w, h, 24);
  s.src8888 = MakeSurface(w, h, 32);
  s.dst565 = MakeSurface(w, h, 16);
  s.dst888 = MakeSurface(w, h, 24);
  s.dst8888 = MakeSurface(w, h, 32);
  s.half565 = MakeSurface(w / 2, h / 2, 16);
  // The mask TransparentImage's general path builds for this key, made once for the direct call;
  // every source has its magenta at the same places.
  int maskStride = (w + 3) & ~3;
  // keyMask points into this vector, so it must not be resized once the image exists.
  s.maskBytes.assign(static_cast<size_t>(maskStride) * h + 4, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      s.maskBytes[y * maskStride + x] = x % 7 == 0 ? 0 : 0xFF;
  s.keyMask = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(s.maskBytes.data()), maskStride);
  return s;
}

// A pixman transform maps destination coordinates back to source ones, hence source over
// destination: 120 pixels drawn 240 wide give 0.5, a twofold enlargement. The transform stays on
// the image until it is replaced or cleared.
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


// Bytes per second count what a call reads and writes, each layout at its own size
// (565: 2 bytes a pixel, 888: 3, 8888: 4); a memcpy of n bytes counts 2n.
template <typename F>
void Add(const std::string& op, const Size& size, const char* who, int bytesPerPixel, F body) {
  // The lambda copies size and body, because it runs long after RegisterAll has returned. The name
  // is taken apart again in TableOf, so op and who must not contain a slash.
  benchmark::RegisterBenchmark((op + "/" + size.name + "/" + who).c_str(), [=](benchmark::State& state) {
    // Fetched before the loop, so building a scene is not timed.
    Scene& s = SceneFor(size.w, size.h);
    for (auto _ : state) {
      body(s);
      // Makes the compiler treat the written pixels as observed, so a plain memcpy cannot be
      // dropped as dead work.
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(s.w) * s.h * bytesPerPixel);
  });
}

// With opaque sources, OVER under this mask acts as a keyed copy: 0 keeps the destination pixel
// and 0xFF replaces it. The mask is ready beforehand, so pixman's time contains no colour
// comparison.
void PixmanKeyed(Scene& s, const Surface& from, const Surface& to) {
  pixman_image_composite32(PIXMAN_OP_OVER, from.image, s.keyMask, to.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
}

void RegisterAll() {
  // Must equal the colour MakeSurface draws in every seventh column, or GDI and the mask would
  // skip different pixels.
  const COLORREF kKey = RGB(255, 0, 255);
  for (const Size& size : kSizes) {
    // The same layout: compared with memcpy of the same bytes only.
    Add("BitBlt 565->565", size, "gdi", 4,
        [](Scene& s) { BitBlt(s.dst565.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, SRCCOPY); });
    // Source and destination have the same stride, so one call copies the whole surface: 480 * 320
    // = 153600 bytes on the screen size.
    Add("BitBlt 565->565", size, "memcpy", 4,
        [](Scene& s) { memcpy(s.dst565.bits, s.src565.bits, static_cast<size_t>(s.src565.stride) * s.h); });
    // The host's conversion of every frame it saves, and the 24-bit one.
    Add("BitBlt 565->8888", size, "gdi", 6,
        [](Scene& s) { BitBlt(s.dst8888.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, SRCCOPY); });
    Add("BitBlt 565->8888", size, "pixman", 6, [](Scene& s) {
      pixman_image_composite32(PIXMAN_OP_SRC, s.src565.image, nullptr, s.dst8888.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
    });
    Add("BitBlt 565->888", size, "gdi", 5,
        [](Scene& s) { BitBlt(s.dst888.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, SRCCOPY); });
    Add("BitBlt 565->888", size, "pixman", 5, [](Scene& s) {
      pixman_image_composite32(PIXMAN_OP_SRC, s.src565.image, nullptr, s.dst888.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
    });
    Add("StretchBlt 2x", size, "gdi", 4, [](Scene& s) {
      StretchBlt(s.dst565.dc, 0, 0, s.w, s.h, s.half565.dc, 0, 0, s.w / 2, s.h / 2, SRCCOPY);
    });
    Add("StretchBlt 2x", size, "pixman", 4, [](Scene& s) {
      SetScale(s.half565.image, s.w, s.h, s.w / 2, s.h / 2);
      pixman_image_composite32(PIXMAN_OP_SRC, s.half565.image, nullptr, s.dst565.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
      // A null transform means identity, so the shared image is left unscaled; each iteration
      // therefore sets the scale again, inside the timed work.
      pixman_image_set_transform(s.half565.image, nullptr);
    });
    // The colour-keyed copies a paint makes: 565 skins, and 24-bit ones as the example has.
    Add("TransparentImage 565->565", size, "gdi", 4, [kKey](Scene& s) {
      TransparentImage(s.dst565.dc, 0, 0, s.w, s.h, s.src565.dc, 0, 0, s.w, s.h, kKey);
    });
    Add("TransparentImage 565->565", size, "pixman", 4, [](Scene& s) { PixmanKeyed(s, s.src565, s.dst565); });
    Add("TransparentImage 565->565", size, "memcpy", 4,
        [](Scene& s) { memcpy(s.dst565.bits, s.src565.bits, static_cast<size_t>(s.src565.stride) * s.h); });
    Add("TransparentImage 888->565", size, "gdi", 5, [kKey](Scene& s) {
      TransparentImage(s.dst565.dc, 0, 0, s.w, s.h, s.src888.dc, 0, 0, s.w, s.h, kKey);
    });
    Add("TransparentImage 888->565", size, "pixman", 5, [](Scene& s) { PixmanKeyed(s, s.src888, s.dst565); });
    Add("TransparentImage 8888->565", size, "gdi", 6, [kKey](Scene& s) {
      TransparentImage(s.dst565.dc, 0, 0, s.w, s.h, s.src8888.dc, 0, 0, s.w, s.h, kKey);
    });
    Add("TransparentImage 8888->565", size, "pixman", 6, [](Scene& s) { PixmanKeyed(s, s.src8888, s.dst565); });
    Add("TransparentImage 2x", size, "gdi", 4, [kKey](Scene& s) {
      TransparentImage(s.dst565.dc, 0, 0, s.w, s.h, s.half565.dc, 0, 0, s.w / 2, s.h / 2, kKey);
    });
    Add("TransparentImage 2x", size, "pixman", 4, [](Scene& s) {
      static pixman_image_t* halfMask = pixman_image_create_bits(
          PIXMAN_a8, s.w / 2, s.h / 2, reinterpret_cast<uint32_t*>(s.maskBytes.data()), (s.w + 3) & ~3);
      SetScale(s.half565.image, s.w, s.h, s.w / 2, s.h / 2);
      SetScale(halfMask, s.w, s.h, s.w / 2, s.h / 2);
      pixman_image_composite32(PIXMAN_OP_OVER, s.half565.image, halfMask, s.dst565.image, 0, 0, 0, 0, 0, 0, s.w, s.h);
      pixman_image_set_transform(s.half565.image, nullptr);
    });
    Add("FillRect", size, "gdi", 2, [](Scene& s) {
      // Created on the first call and kept, so later iterations time only the fill.
      static HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
      RECT r = {0, 0, s.w, s.h};
      FillRect(s.dst565.dc, &r, brush);
    });
    Add("FillRect", size, "pixman", 2, [](Scene& s) {
      // pixman takes 16 bits a channel, and multiplying by 257 repeats the byte: 200 becomes
      // 51400, or 0xC8C8, and 255 would become 65535. This is the colour of the GDI brush.
      pixman_color_t c = {10 * 257, 200 * 257, 30 * 257, 0xFFFF};
      pixman_rectangle16_t r = {0, 0, static_cast<uint16_t>(s.w), static_cast<uint16_t>(s.h)};
      pixman_image_fill_rectangles(PIXMAN_OP_SRC, s.dst565.image, &c, 1, &r);
    });
  }
}

// The figures by call, size and implementation ("BitBlt 565->565/screen 240x320/gdi").
struct Table {
  std::map<std::string, std::map<std::string, std::map<std::string, double>>> times;
  std::map<std::string, std::map<std::string, double>> megabytesPerSecond;  // the GDI call's
};

Table TableOf(const bench::FigureReporter& r) {
  Table table;
  for (const auto& [name, figures] : r.All()) {
    // The first and last slashes bound the size. A name with fewer than two slashes does not fit
    // the pattern and is skipped.
    size_t a = name.find('/'), b = name.rfind('/');
    if (a == std::string::npos || a == b) continue;
    const std::string op = name.substr(0, a), size = name.substr(a + 1, b - a - 1), who = name.substr(b + 1);
    table.times[op][size][who] = figures.realTime;
    if (who == "gdi") table.megabytesPerSecond[op][size] = figures.bytesPerSecond / 1e6;
  }
  return table;
}

// Prints a row for each call and size, in the maps' alphabetical order and not the order of the
// runs, then checks the targets. A ratio above 1 means GDI was faster: 800 ns for pixman against
// 1000 ns for GDI gives 0.80.
void PrintSummary(const bench::FigureReporter& reporter) {
  Table table = TableOf(reporter);
  printf("\n%-27s %-15s %9s %9s %9s %7s %10s %7s\n", "call", "size", "gdi ns", "gdi MB/s", "pixman ns", "ratio",
         "memcpy ns", "ratio");
  // Starts far above a realistic ratio, so the first pixman pair replaces it.
  double worstAgainstPixman = 1e9;
  std::string worstName;
  for (auto& op : table.times)
    for (auto& size : op.second) {
      std::map<std::string, double>& t = size.second;
      const double gdi = t["gdi"];
      printf("%-27s %-15s %9.0f %9.0f", op.first.c_str(), size.first.c_str(), gdi,
             table.megabytesPerSecond[op.first][size.first]);
      // Tested with count, because indexing would insert a zero time for a baseline that was not
      // run.
      if (t.count("pixman")) {
        printf(" %9.0f %7.2f", t["pixman"], t["pixman"] / gdi);
        if (t["pixman"] / gdi < worstAgainstPixman) {
          worstAgainstPixman = t["pixman"] / gdi;
          worstName = op.first + ", " + size.first;
        }
      } else {
        // Blanks as wide as the two pixman columns keep the memcpy figures under their headings.
        printf(" %9s %7s", "", "");
      }
      if (t.count("memcpy")) printf(" %10.0f %7.2f", t["memcpy"], t["memcpy"] / gdi);
      printf("\n");
    }
  printf("ratio = baseline time / GDI time; MB/s counts the bytes read and written at each layout's size\n");
  auto againstMemcpy = [&table](const char* op) {
    // The text must match the name in kSizes exactly; otherwise indexing creates an empty entry
    // and the ratio comes out as 0.
    std::map<std::string, double>& t = table.times[op]["screen 240x320"];
    return t["gdi"] > 0 ? t["memcpy"] / t["gdi"] : 0;
  };
  char detail[160];
  snprintf(detail, sizeof detail, "memcpy time / GDI time, 240 x 320");
  target_line::AtLeast("same-format BitBlt 565 against memcpy", againstMemcpy("BitBlt 565->565"), detail, 0.5);
  target_line::AtLeast("TransparentImage 565 onto 565 against memcpy of the same bytes",
                       againstMemcpy("TransparentImage 565->565"), detail, 0.3);
  snprintf(detail, sizeof detail, "pixman time / GDI time, the slowest (%s)", worstName.c_str());
  // Checking the lowest ratio is enough: if it reaches 0.8, so does each other pair.
  target_line::AtLeast("every GDI call against pixman", worstAgainstPixman, detail, 0.8);
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before the run, since these benchmarks exist only once
  // RegisterBenchmark has been called. It creates no surfaces yet.
  RegisterAll();
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;
  PrintSummary(reporter);
  return 0;
}
