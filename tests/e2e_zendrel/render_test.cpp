// What people look at: the report opened in headless Chromium, and the contact sheet's pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "device_control.h"
#include "platform.h"
#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

// A decoded picture read back through the simulated device's decoder and GetPixel.
class Picture {
 public:
  // The whole file is read first and handed to the decoder in pieces. On failure the constructor
  // returns early with dc_ still null, which is what Loaded reports.
  explicit Picture(const fs::path& path) {
    bytes_ = e2e::ReadText(path);
    screen_ = simdev::CreateScreenDC(1, 1);
    BYTE buffer[4096];
    DecompressRequest request{};
    request.dwSize = sizeof request;
    request.pbBuffer = buffer;
    request.dwBufferMax = sizeof buffer;
    // The decoder stores its result through this pointer, so bitmap_ still being null after the
    // call is the sign of failure.
    request.phBM = &bitmap_;
    request.iBitDepth = 32;
    // The callback is a plain function pointer and its lambda can capture nothing, so the object
    // travels through lParam.
    request.lParam = reinterpret_cast<LPARAM>(this);
    request.hdc = screen_;
    // Full scale, with limits far above the largest picture used here, keeps one bitmap pixel for
    // one file pixel. The tests depend on that when they compute positions: the contact sheet
    // alone is 1516 x 1146.
    request.iScale = 100;
    request.iMaxWidth = 10000;
    request.iMaxHeight = 10000;
    request.pfnGetData = [](LPSTR out, DWORD max, LPARAM self) -> DWORD {
      Picture* p = reinterpret_cast<Picture*>(self);
      // Hands out what is left, up to max. For a file of 10000 bytes and requests of 4096 the
      // answers are 4096, 4096, 1808 and then 0, which tells the decoder that the data has ended.
      DWORD n = static_cast<DWORD>(std::min<size_t>(max, p->bytes_.size() - p->read_));
      std::memcpy(out, p->bytes_.data() + p->read_, n);
      p->read_ += n;
      return n;
    };
    DecompressImageIndirect(&request);
    if (!bitmap_) return;
    BITMAP info{};
    GetObjectW(bitmap_, sizeof info, &info);
    width_ = info.bmWidth;
    // The height may come back negative for a bitmap stored from the top down; callers want the
    // number of rows.
    height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    dc_ = CreateCompatibleDC(screen_);
    // The bitmap that was selected before is kept, because it has to go back before the DC is
    // deleted.
    old_ = SelectObject(dc_, bitmap_);
  }
  // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
  // one is selected back and the DC goes first. After a failed load only the screen DC is left to
  // release.
  ~Picture() {
    if (dc_) {
      SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    simdev::DeleteScreenDC(screen_);
  }
  // To be checked before At, which reads through dc_.
  bool Loaded() const { return dc_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // GetPixel answers CLR_INVALID outside the bitmap, so a picture of an unexpected size gives
  // false colours and no crash; this is why the tests compare sizes first.
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  std::string bytes_;
  // The position only moves forward, so the bytes serve a single decode.
  size_t read_ = 0;
  HDC screen_ = nullptr, dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int width_ = 0, height_ = 0;
};

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0020C020 gives 32, 192 and 32.
int Red(COLORREF c) { return c & 255; }
int Green(COLORREF c) { return (c >> 8) & 255; }
int Blue(COLORREF c) { return (c >> 16) & 255; }

// Returns an empty string when the shell finds no chromium or cannot be started, and the caller
// treats both as not installed.
std::string FindChromium() {
  FILE* p = popen("command -v chromium 2>/dev/null", "r");
  if (!p) return "";
  char line[512] = {};
  // With nothing found, fgets returns null and the text stays empty. A path ends in a newline,
  // which has to be cut off before the name is quoted into a command.
  std::string found = std::fgets(line, sizeof line, p) ? line : "";
  pclose(p);
  while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
  return found;
}

TEST(ZendrelReport, RendersInHeadlessChromiumWithItsCharts) {
  std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (./dev test installs it)";
  fs::path dir = e2e::Scratch("report-render");
  // One modelled day keeps the run short while the report has every part.
  e2e::Run made = e2e::Zendrel({"example", "--out", (dir / "example").string(), "--days", "2"});
  ASSERT_EQ(0, made.status) << made.err;
  e2e::Run r = e2e::Zendrel({"simulate", "--layout", (dir / "example" / "layout.xml").string(), "--trace",
                             (dir / "example" / "battery-log.csv").string(), "--out", (dir / "out").string()});
  ASSERT_EQ(0, r.status) << r.err;
  // The frames are pictures the device's own decoder reads, of the plug-in's size.
  std::vector<std::string> frames;
  for (const auto& row : e2e::CsvRows(dir / "out" / "estimates.csv"))
    if (row.size() > e2e::kFrame && !row[e2e::kFrame].empty()) frames.push_back(row[e2e::kFrame]);
  ASSERT_GT(frames.size(), 10u);
  Picture frame(dir / "out" / frames[10]);
  ASSERT_TRUE(frame.Loaded());
  EXPECT_EQ(176, frame.Width());
  EXPECT_EQ(44, frame.Height());
  std::set<COLORREF> frameColours;
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 176; ++x) frameColours.insert(frame.At(x, y));
  std::printf("frame 10: %zu colours\n", frameColours.size());
  EXPECT_GT(frameColours.size(), 20u);

  std::string flags = " --headless --disable-gpu --no-first-run --disable-background-networking "
                      "--disable-component-update --disable-sync --window-size=1200,2000 --user-data-dir=" +
                      e2e::Quote((dir / "profile").string());
  if (geteuid() == 0) flags += " --no-sandbox";
  std::string url = e2e::Quote("file://" + fs::absolute(dir / "out" / "report.html").string());
  fs::path shot = dir / "report.png";
  std::string command = e2e::Quote(chromium) + flags + " --screenshot=" + e2e::Quote(shot.string()) + " " + url +
                        " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  std::string dumpCommand = e2e::Quote(chromium) + flags + " --dump-dom " + url + " 2>/dev/null >" +
                            e2e::Quote((dir / "dom.html").string());
  ASSERT_EQ(0, std::system(dumpCommand.c_str()));

  std::string dom = e2e::ReadText(dir / "dom.html");
  size_t charts = 0, paths = 0;
  for (size_t at = dom.find("<svg"); at != std::string::npos; at = dom.find("<svg", at + 1)) ++charts;
  for (size_t at = dom.find("<path class=\"series\""); at != std::string::npos; at = dom.find("<path class=\"series\"", at + 1)) ++paths;
  std::printf("rendered DOM: %zu charts, %zu drawn paths\n", charts, paths);
  // The whole log (level, drain, rates, errors), then level, drain and errors for each of the three days it touches.
  EXPECT_EQ(4u + 3 * 3, charts);
  EXPECT_GE(paths, 6u);  // level, estimate, drain, two rates, at least one error series

  Picture picture(shot);
  ASSERT_TRUE(picture.Loaded());
  EXPECT_EQ(1200, picture.Width());
  std::set<COLORREF> colours;
  int notWhite = 0, samples = 0;
  for (int y = 0; y < picture.Height(); y += 4)
    for (int x = 0; x < picture.Width(); x += 4) {
      COLORREF c = picture.At(x, y);
      colours.insert(c);
      if (Red(c) < 235 || Green(c) < 235 || Blue(c) < 235) ++notWhite;
      ++samples;
    }
  std::printf("screenshot: %d x %d, %zu colours, %.1f%% not white\n", picture.Width(), picture.Height(),
              colours.size(), 100.0 * notWhite / samples);
  EXPECT_GT(colours.size(), 100u);
  EXPECT_GT(notWhite, samples / 20);
}

TEST(ZendrelPreview, ContactSheetShowsTheGaugeFilledAndTheSourceIcon) {
  fs::path dir = e2e::Scratch("preview");
  fs::path sheet = dir / "sheet.png";
  e2e::Run r = e2e::Zendrel({"preview", "--layout", std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml", "--out",
                             sheet.string()});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  ASSERT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("60 cells of 176 x 44 pixels"));
  Picture p(sheet);
  ASSERT_TRUE(p.Loaded());
  // Cells are 2x, 352 x 88, after a 58-pixel label column and a 58-pixel heading, 10 apart.
  auto cellX = [](int column) { return 58 + 10 + column * 362; };
  auto cellY = [](int row) { return 58 + 10 + row * 98; };
  EXPECT_EQ(cellX(5), p.Width());
  EXPECT_EQ(cellY(12), p.Height());  // 0 to 100 in tens, then the unknown level
  // The middle of the gauge (device x 26 + 40, y 8 + 14): dark glass at 0 percent, green at 100.
  COLORREF empty = p.At(cellX(0) + 66 * 2, cellY(0) + 22 * 2);
  COLORREF full = p.At(cellX(0) + 66 * 2, cellY(10) + 22 * 2);
  std::printf("gauge middle: 0%% %06X, 100%% %06X\n", static_cast<unsigned>(empty), static_cast<unsigned>(full));
  EXPECT_LT(Green(empty), 80);
  EXPECT_GT(Green(full), 120);
  EXPECT_GT(Green(full), Red(full) + 40);
  // The icon (device 4..26 x 11..33) differs between battery and external power, same level.
  int differing = 0;
  for (int y = 11 * 2; y < 33 * 2; ++y)
    for (int x = 4 * 2; x < 26 * 2; ++x)
      if (p.At(cellX(0) + x, cellY(5) + y) != p.At(cellX(2) + x, cellY(5) + y)) ++differing;
  std::printf("icon pixels that differ between battery and external power: %d\n", differing);
  EXPECT_GT(differing, 100);
  // The last column is battery on a light theme: the ground beside the texts (device 170, 40) is
  // light there and dark in the first column, the gauge the same in both.
  const COLORREF lightGround = p.At(cellX(4) + 170 * 2, cellY(5) + 40 * 2);
  const COLORREF darkGround = p.At(cellX(0) + 170 * 2, cellY(5) + 40 * 2);
  std::printf("ground beside the texts: light column %06X, first column %06X\n", static_cast<unsigned>(lightGround),
              static_cast<unsigned>(darkGround));
  EXPECT_GT(Red(lightGround), 200);
  EXPECT_LT(Red(darkGround), 60);
  EXPECT_EQ(p.At(cellX(0) + 66 * 2, cellY(10) + 22 * 2), p.At(cellX(4) + 66 * 2, cellY(10) + 22 * 2));
}

// render paints one state through the preview's own path: its picture is the sheet's cell, pixel for
// pixel (the unknown level, 255, as well as the others), and a BMP holds the same pixels as the PNG.
TEST(ZendrelRender, OneStateIsThePreviewCellOfThatState) {
  fs::path dir = e2e::Scratch("render");
  const std::string layout = std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml";
  ASSERT_EQ(0, e2e::Zendrel({"preview", layout, "--out", (dir / "sheet.png").string()}).status);
  Picture sheet(dir / "sheet.png");
  ASSERT_TRUE(sheet.Loaded());
  // Column 3 (external power, selected), at the sheet's scale of 2; row 3 is 30 percent, row 11 the unknown level.
  for (const auto& [percent, row] : std::vector<std::pair<std::string, int>>{{"30", 3}, {"255", 11}}) {
    const fs::path png = dir / ("cell" + percent + ".png"), bmp = dir / ("cell" + percent + ".bmp");
    for (const fs::path& out : {png, bmp}) {
      e2e::Run r = e2e::Zendrel({"render", "--layout", layout, "--percent", percent, "--source", "external",
                                 "--selected", "--charging", "--scale", "2", "--out", out.string()});
      ASSERT_EQ(0, r.status) << r.err;
    }
    Picture cell(png), cellBmp(bmp);
    ASSERT_TRUE(cell.Loaded() && cellBmp.Loaded());
    ASSERT_EQ(352, cell.Width());
    ASSERT_EQ(88, cell.Height());
    const int x0 = 58 + 10 + 3 * 362, y0 = 58 + 10 + row * 98;
    int differing = 0, differingBmp = 0;
    for (int y = 0; y < cell.Height(); ++y)
      for (int x = 0; x < cell.Width(); ++x) {
        if (cell.At(x, y) != sheet.At(x0 + x, y0 + y)) ++differing;
        if (cell.At(x, y) != cellBmp.At(x, y)) ++differingBmp;
      }
    std::printf("render at %s %% against the sheet's cell: %d pixels differ; BMP against PNG: %d\n", percent.c_str(),
                differing, differingBmp);
    EXPECT_EQ(0, differing) << percent;
    EXPECT_EQ(0, differingBmp) << percent;
  }
  // Another level is another picture.
  ASSERT_EQ(0, e2e::Zendrel({"render", layout, "--percent", "80", "--source", "external", "--selected", "--scale", "2",
                             "--out", (dir / "cell80.png").string()})
                   .status);
  Picture cell(dir / "cell30.png"), other(dir / "cell80.png");
  int changed = 0;
  for (int y = 0; y < cell.Height(); ++y)
    for (int x = 0; x < cell.Width(); ++x) changed += cell.At(x, y) != other.At(x, y);
  EXPECT_GT(changed, 100);
}

// A picture that is beside the layout but does not decode: preview names it with its line, in
// lint's words, instead of drawing nothing without a word.
TEST(ZendrelPreview, SaysWhichPictureDoesNotDecode) {
  fs::path dir = e2e::Scratch("preview-undecodable");
  e2e::WriteText(dir / "broken.bmp", "not a picture\n");
  e2e::WriteText(dir / "layout.xml", "<plugin refresh=\"60\">\n  <state selected=\"\\Storage\\broken.bmp\"\n"
                                     "         unselected=\"\\Storage\\broken.bmp\"/>\n</plugin>\n");
  e2e::Run preview = e2e::Zendrel({"preview", (dir / "layout.xml").string(), "--out", (dir / "sheet.png").string()});
  e2e::Run lint = e2e::Zendrel({"lint", (dir / "layout.xml").string()});
  std::printf("%s%s%s", preview.err.c_str(), lint.out.c_str(), lint.err.c_str());
  // The sentence is shared and only the level differs: preview gives it as a warning, lint as an
  // error.
  const std::string said = "state selected \"\\Storage\\broken.bmp\" does not decode as a BMP file";
  EXPECT_NE(std::string::npos, preview.err.find(":2:10: warning: " + said));
  EXPECT_NE(std::string::npos, lint.out.find(":2:10: error: " + said));
}

// The fill is drawn from the gauge's left edge: marge_left columns at 0 percent, the gauge's
// width less marge_right at 100, and in between in proportion (as the README's picture shows).
TEST(ZendrelRender, MarginsSetTheFillFromTheLeftEdge) {
  fs::path dir = e2e::Scratch("render-margins");
  // 60 x 20: a dark base on top, a green fill below.
  std::string bmp = "BM";
  // Appends the n lowest bytes of v, least significant first, as BMP headers store numbers:
  // put(54, 4) writes 36 00 00 00.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bmp += static_cast<char>((v >> (8 * i)) & 255);
  };
  // A BMP row is padded to a multiple of 4 bytes; 60 * 3 = 180 already is one, so the pixels can
  // be written without padding.
  const int w = 60, h = 20, stride = w * 3;
  // After the two letters come the file size (54 + 3600 = 3654), a reserved field and the offset
  // of the pixels, then the 40-byte info header with its size, width, height, planes and bits per
  // pixel. The next line fills its remaining 24 bytes with zeros.
  put(54 + stride * h, 4), put(0, 4), put(54, 4), put(40, 4), put(w, 4), put(h, 4), put(1, 2), put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  for (int row = 0; row < h; ++row)  // bottom-up: the first ten rows stored are the bottom half
    for (int x = 0; x < w; ++x) bmp += row < h / 2 ? std::string("\x20\xC0\x20", 3) : std::string("\x30\x20\x20", 3);
  e2e::WriteText(dir / "g.bmp", bmp);
  // The height of 10 is half of the picture's 20 rows, so the gauge fills the plug-in exactly and
  // no row of it is clipped.
  e2e::WriteText(dir / "layout.xml", "<plugin refresh=\"60\" height=\"10\" marge_left=\"8\" marge_right=\"12\">\n"
                                     "  <skin selected=\"\\Storage\\g.bmp\" unselected=\"\\Storage\\g.bmp\"/>\n</plugin>\n");
  // The margins leave 60 - 8 - 12 = 40 columns for the level to move in, so the fill is 8 + 40 *
  // percent / 100 columns: 8, 28 and 48.
  for (const auto& [percent, filled] : std::vector<std::pair<int, int>>{{0, 8}, {50, 28}, {100, 48}}) {
    fs::path out = dir / ("cell" + std::to_string(percent) + ".png");
    // Rendered without --scale, so a column of the picture is a column of the gauge and the count
    // needs no conversion.
    e2e::Run r = e2e::Zendrel({"render", (dir / "layout.xml").string(), "--percent", std::to_string(percent), "--out",
                               out.string()});
    ASSERT_EQ(0, r.status) << r.err;
    Picture cell(out);
    ASSERT_TRUE(cell.Loaded());
    int green = 0;
    // Row 5 lies in the middle of the ten. The fill's green is 192 and the base's is 32, so 150
    // separates them clearly, and the comparison adds 1 for a filled column.
    for (int x = 0; x < w; ++x) green += Green(cell.At(x, 5)) > 150;
    std::printf("%d %%: %d green columns\n", percent, green);
    EXPECT_EQ(filled, green) << percent << " %";
  }
}

}  // namespace
