#include "host/skin_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "common/errors.h"
#include "formats/plugin_class.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

struct Color {
  double r = 0, g = 0, b = 0;
};

Color Hex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
Color Mix(Color a, Color b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Straight colour with coverage; the picture is kept in linear float for smooth blending.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), color_(w * h), alpha_(w * h, 0.0) {}
  int Width() const { return w_; }
  int Height() const { return h_; }

  // Paints the shape whose signed distance (negative inside) sdf gives, in the colour paint gives
  // at each point, with 4 x 4 samples per pixel for the edge.
  void Fill(const std::function<double(double, double)>& sdf, const std::function<Color(double, double)>& paint,
            double opacity = 1.0) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        double centre = sdf(x + 0.5, y + 0.5);
        double cover;
        if (centre < -1.0) cover = 1;
        else if (centre > 1.0) cover = 0;
        else {
          int inside = 0;
          for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
              if (sdf(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) < 0) ++inside;
          cover = inside / 16.0;
        }
        cover *= opacity;
        if (cover <= 0) continue;
        Color c = paint(x + 0.5, y + 0.5);
        size_t i = static_cast<size_t>(y) * w_ + x;
        double a = alpha_[i];
        double out = cover + a * (1 - cover);
        color_[i] = {(c.r * cover + color_[i].r * a * (1 - cover)) / out,
                     (c.g * cover + color_[i].g * a * (1 - cover)) / out,
                     (c.b * cover + color_[i].b * a * (1 - cover)) / out};
        alpha_[i] = out;
      }
  }
  Color At(int x, int y) const { return color_[static_cast<size_t>(y) * w_ + x]; }
  double AlphaAt(int x, int y) const { return alpha_[static_cast<size_t>(y) * w_ + x]; }

 private:
  int w_, h_;
  std::vector<Color> color_;
  std::vector<double> alpha_;
};

double RoundRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
  double dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
  double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) - r;
}

double Ring(double d, double width) { return std::fabs(d + width / 2) - width / 2; }

double Polygon(double x, double y, const std::vector<std::pair<double, double>>& p) {
  double d = 1e9;
  bool inside = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    double ax = p[j].first, ay = p[j].second, bx = p[i].first, by = p[i].second;
    double ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
    double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    double qx = wx - ex * t, qy = wy - ey * t;
    d = std::min(d, std::sqrt(qx * qx + qy * qy));
    if ((ay > y) != (by > y) && x < ax + (bx - ax) * (y - ay) / (by - ay)) inside = !inside;
  }
  return inside ? -d : d;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// rows[y][x] as 0xRRGGBB, written bottom-up as BMP files are.
void WriteBmp(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t dataSize = static_cast<uint32_t>(stride * h), fileSize = 54 + dataSize;
  std::vector<uint8_t> b(fileSize, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    b[at] = v & 255;
    b[at + 1] = (v >> 8) & 255;
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, dataSize);
  put32(38, 2835);
  put32(42, 2835);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = pixel(x, y);
      size_t at = 54 + static_cast<size_t>(h - 1 - y) * stride + x * 3;
      b[at] = v & 255;
      b[at + 1] = (v >> 8) & 255;
      b[at + 2] = (v >> 16) & 255;
    }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  CloseOutput(out, path, "cannot write");
}

uint32_t Pack(Color c) { return uint32_t(Byte(c.r)) << 16 | uint32_t(Byte(c.g)) << 8 | Byte(c.b); }

// The background is a panel under the icon and the gauge only: the texts beside it lie on the
// theme's own ground, drawn in the theme's text colour, so they read on a dark and a light theme.
const int kPanelWidth = 116, kHeight = 44;
const int kGaugeX = 26, kGaugeY = 8, kGaugeW = 86, kGaugeHalf = 28;
const int kIconX = 4, kIconY = 11, kIconSize = 22;

Canvas Background() {
  Canvas c(kPanelWidth, kHeight);
  Color top = Hex(0x22324A), bottom = Hex(0x0C121C);
  c.Fill([](double, double) { return -10.0; },
         [&](double x, double y) {
           Color base = Mix(top, bottom, y / kHeight);
           // A faint sheen across, brighter towards the left.
           double sheen = 0.06 * std::exp(-std::pow((y - 0.35 * x + 10) / 14.0, 2));
           return Mix(base, Hex(0x9FC4FF), sheen);
         });
  c.Fill([](double, double y) { return y < 1 ? -1.0 : 1.0; }, [](double, double) { return Hex(0x3F5573); });
  c.Fill([](double, double y) { return y >= kHeight - 1 ? -1.0 : 1.0; }, [](double, double) { return Hex(0x05080D); });
  c.Fill([](double x, double) { return x >= kPanelWidth - 1 ? -1.0 : 1.0; }, [](double, double) { return Hex(0x3F5573); });
  return c;
}

// Writes a keyed picture placed at (px, py) over the background: edge pixels are blended with
// the background they will lie on, pixels mostly outside the shape become the key colour.
void WriteKeyed(const std::string& path, const std::vector<Canvas>& rows, const Canvas& bg, int px, int py) {
  int w = rows[0].Width(), h = rows[0].Height();
  WriteBmp(path, w, h * static_cast<int>(rows.size()), [&](int x, int y) -> uint32_t {
    const Canvas& c = rows[y / h];
    int ry = y % h;
    double a = c.AlphaAt(x, ry);
    if (a < 0.5) return 0xFF00FF;
    int bx = std::clamp(px + x, 0, kPanelWidth - 1), by = std::clamp(py + ry, 0, kHeight - 1);
    return Pack(Mix(bg.At(bx, by), c.At(x, ry), a));
  });
}

Canvas GaugeBase(bool selected) {
  Canvas c(kGaugeW, kGaugeHalf);
  Color rim = selected ? Hex(0xFFC857) : Hex(0x93A1B5);
  c.Fill([](double x, double y) { return RoundRect(x, y, 1, 2, 79, 26, 6); },
         [](double, double y) { return Mix(Hex(0x121A26), Hex(0x070B11), y / kGaugeHalf); });
  c.Fill([](double x, double y) { return Ring(RoundRect(x, y, 1, 2, 79, 26, 6), 2.0); }, [&](double, double) { return rim; });
  c.Fill([](double x, double y) { return RoundRect(x, y, 79.5, 9, 85, 19, 2); }, [&](double, double) { return rim; });
  // Cell marks in the empty glass.
  for (int k = 1; k < 6; ++k) {
    double mx = 4 + k * 12.0;
    c.Fill([=](double x, double y) { return RoundRect(x, y, mx - 0.5, 7, mx + 0.5, 21, 0.4); },
           [](double, double) { return Hex(0x1E2A3B); });
  }
  return c;
}

Canvas GaugeFill(bool selected) {
  Canvas c = GaugeBase(selected);
  Color high = Hex(0x8CF5A8), low = Hex(0x14A050);
  c.Fill([](double x, double y) { return RoundRect(x, y, 4, 5, 76, 23, 3.5); },
         [&](double, double y) { return Mix(high, low, (y - 5) / 18.0); });
  // A gloss along the top third and the cell gaps, for a little depth.
  c.Fill([](double x, double y) { return RoundRect(x, y, 5, 6, 75, 11, 2.5); },
         [](double, double) { return Hex(0xFFFFFF); }, 0.28);
  for (int k = 1; k < 6; ++k) {
    double mx = 4 + k * 12.0;
    c.Fill([=](double x, double y) { return RoundRect(x, y, mx - 0.6, 5, mx + 0.6, 23, 0.3); },
           [](double, double) { return Hex(0x0B5A2C); }, 0.7);
  }
  return c;
}

Canvas IconBattery(bool selected) {
  Canvas c(kIconSize, kIconSize);
  Color rim = selected ? Hex(0xFFC857) : Hex(0xC9D3E0);
  c.Fill([](double x, double y) { return RoundRect(x, y, 9, 1.5, 13, 4.5, 1); }, [&](double, double) { return rim; });
  c.Fill([](double x, double y) { return RoundRect(x, y, 5.5, 4, 16.5, 21, 2.5); },
         [](double, double) { return Hex(0x0B1018); });
  c.Fill([](double x, double y) { return Ring(RoundRect(x, y, 5.5, 4, 16.5, 21, 2.5), 1.6); },
         [&](double, double) { return rim; });
  c.Fill([](double x, double y) { return RoundRect(x, y, 7.8, 11, 14.2, 18.8, 1); },
         [](double, double y) { return Mix(Hex(0x8CF5A8), Hex(0x14A050), (y - 11) / 8); });
  return c;
}

Canvas IconPlug(bool selected) {
  Canvas c(kIconSize, kIconSize);
  std::vector<std::pair<double, double>> bolt = {{13.5, 0.8}, {4.2, 12.4}, {10.0, 12.4}, {7.8, 21.2},
                                                 {17.8, 8.6}, {12.0, 8.6}, {14.8, 0.8}};
  if (selected)
    c.Fill([&](double x, double y) { return Polygon(x, y, bolt) - 1.6; }, [](double, double) { return Hex(0xFFF2B3); },
           0.9);
  c.Fill([&](double x, double y) { return Polygon(x, y, bolt); },
         [](double, double y) { return Mix(Hex(0xFFE680), Hex(0xF5A300), y / kIconSize); });
  return c;
}

const char kLayout[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- Zendrel example: a home-screen layout with the battery plug-in. Made by 'zendrel example';\n"
    "     the pictures beside this file are copied to the device paths named here by the zendrel tools. -->\n"
    "<home>\n"
    "  <author>Zendrel</author>\n"
    "  <title>Zendrel example</title>\n"
    "  <plugin clsid=\"" ZEN_PLUGIN_CLSID_TEXT "\" name=\"zendrel\"\n"
    "          titre=\"Battery\" refresh=\"60\" height=\"44\" format=\"dhm\"\n"
    "          bgimage=\"\\Storage\\Zendrel\\background.bmp\" marge_left=\"4\" marge_right=\"10\">\n"
    "    <skin unselected=\"\\Storage\\Zendrel\\gauge.bmp\" selected=\"\\Storage\\Zendrel\\gauge-selected.bmp\"\n"
    "          x=\"26\" y=\"8\"/>\n"
    "    <state unselected=\"\\Storage\\Zendrel\\power.bmp\" selected=\"\\Storage\\Zendrel\\power-selected.bmp\"\n"
    "           x=\"4\" y=\"11\"/>\n"
    "    <percent x=\"120\" y=\"5\" font-size=\"16\" font-weight=\"bold\"/>\n"
    "    <time x=\"120\" y=\"24\" font-size=\"12\"/>\n"
    "  </plugin>\n"
    "</home>\n";

}  // namespace

ExampleFiles WriteExampleSkin(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto at = [&](const char* name) { return (fs::path(dir) / name).string(); };
  ExampleFiles files{at("layout.xml"),     at("background.bmp"), at("gauge.bmp"),
                     at("gauge-selected.bmp"), at("power.bmp"),      at("power-selected.bmp")};
  Canvas bg = Background();
  WriteBmp(files.background, kPanelWidth, kHeight, [&](int x, int y) { return Pack(bg.At(x, y)); });
  for (bool selected : {false, true}) {
    WriteKeyed(selected ? files.gaugeSelected : files.gauge, {GaugeBase(selected), GaugeFill(selected)}, bg, kGaugeX,
               kGaugeY);
    WriteKeyed(selected ? files.iconSelected : files.icon, {IconBattery(selected), IconPlug(selected)}, bg, kIconX,
               kIconY);
  }
  std::ofstream out(files.layout, std::ios::trunc);
  out << kLayout;
  CloseOutput(out, files.layout, "cannot write");
  return files;
}

}  // namespace zendrel
