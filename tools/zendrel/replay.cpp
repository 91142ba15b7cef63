#include "replay.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <cstring>
#include <filesystem>

#include "duration_styles.h"
#include "errors.h"
#include "plugin_host.h"
#include "png_writer.h"
#include "power_status.h"
#include "progress.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

int32_t BlockInt(const std::vector<uint8_t>& block, size_t offset) {
  if (block.size() < offset + 4) return 0;
  uint32_t v = static_cast<uint32_t>(block[offset]) | static_cast<uint32_t>(block[offset + 1]) << 8 |
               static_cast<uint32_t>(block[offset + 2]) << 16 | static_cast<uint32_t>(block[offset + 3]) << 24;
  return static_cast<int32_t>(v);
}

std::string BlockText(const std::vector<uint8_t>& block, size_t offset, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units && block.size() >= offset + 2 * i + 2; ++i) {
    char16_t c = static_cast<char16_t>(block[offset + 2 * i] | block[offset + 2 * i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return simdev::ToUtf8(text);
}

// PersistBlock offsets the host reads to report the plug-in's state.
constexpr size_t kBlockChargeRate = 40, kBlockDischargeRate = 44, kBlockFormat = 48, kBlockAcLine = 76,
                 kBlockRefresh = 84, kBlockShowPercent = 0, kBlockShowTime = 20;

// The home screen's theme under the plug-in: a dark ground and light text, so a skin without a
// background picture still reads well.
const COLORREF kThemeGround = RGB(0x14, 0x1C, 0x2B);
const COLORREF kThemeText = RGB(0xF2, 0xF5, 0xFA);

class Screen {
 public:
  Screen(int width, int height) : width_(width), height_(height) {
    hdc_ = simdev::CreateScreenDC(width, height);
    if (!hdc_) throw InputError("cannot create the screen device context");
    SetTextColor(hdc_, kThemeText);
    SetBkMode(hdc_, TRANSPARENT);
    brush_ = CreateSolidBrush(kThemeGround);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    copyDc_ = CreateCompatibleDC(hdc_);
    copy_ = CreateDIBSection(hdc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (!copyDc_ || !copy_ || !bits_) throw InputError("cannot create the frame copy bitmap");
    oldCopy_ = SelectObject(copyDc_, copy_);
  }
  ~Screen() {
    SelectObject(copyDc_, oldCopy_);
    DeleteObject(copy_);
    DeleteDC(copyDc_);
    DeleteObject(brush_);
    simdev::DeleteScreenDC(hdc_);
  }
  HDC Dc() const { return hdc_; }
  RECT Rect() const { return RECT{0, 0, width_, height_}; }
  void Clear() {
    RECT r = Rect();
    FillRect(hdc_, &r, brush_);
  }
  const uint8_t* Pixels() const { return last_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // True when the picture differs from the one seen at the previous call.
  bool Changed() {
    BitBlt(copyDc_, 0, 0, width_, height_, hdc_, 0, 0, SRCCOPY);
    const uint8_t* now = static_cast<const uint8_t*>(bits_);
    size_t size = static_cast<size_t>(width_) * height_ * 4;
    bool changed = last_.size() != size || std::memcmp(last_.data(), now, size) != 0;
    if (changed) last_.assign(now, now + size);
    return changed;
  }

 private:
  int width_, height_;
  HDC hdc_ = nullptr;
  HBRUSH brush_ = nullptr;
  HDC copyDc_ = nullptr;
  HBITMAP copy_ = nullptr;
  HGDIOBJ oldCopy_ = nullptr;
  void* bits_ = nullptr;
  std::vector<uint8_t> last_;
};

}  // namespace

ReplayResult Replay(const LayoutFile& layout, const BatteryLog& log, const ReplayOptions& options) {
  auto replayStart = std::chrono::steady_clock::now();
  ReplayResult result;
  const std::vector<LogSample>& samples = log.samples;
  std::string framesDir = (fs::path(options.outDir) / "frames").string();
  std::error_code ec;
  if (options.frames != FrameMode::None) {
    fs::remove_all(framesDir, ec);
    fs::create_directories(framesDir, ec);
    if (ec) throw InputError(framesDir, 0, "cannot create the frames folder: " + ec.message());
  }

  // Boots: runs of rows with no gap longer than the restart gap between them.
  std::vector<std::pair<size_t, size_t>> boots;
  size_t first = 0;
  for (size_t i = 1; i <= samples.size(); ++i) {
    if (i == samples.size() ||
        (options.restartGap > 0 && samples[i].time - samples[i - 1].time > options.restartGap)) {
      boots.emplace_back(first, i - 1);
      first = i;
    }
  }

  PluginModule module;
  PluginHost host(module);
  const int64_t t0 = samples.front().time;
  Progress progress("simulate", samples.back().time - t0);
  std::vector<uint8_t> block;
  std::unique_ptr<Screen> screen;
  size_t cursor = 0;
  int showPercent = 0, showTime = 0;
  std::chrono::nanoseconds frameTime{0}, compareTime{0};

  auto powerAt = [&](int64_t timeMs) {
    int64_t t = timeMs / 1000;
    while (cursor + 1 < samples.size() && samples[cursor + 1].time <= t) ++cursor;
    SYSTEM_POWER_STATUS_EX2 status = PowerStatusFor(samples[cursor]);
    simdev::SetPowerStatus(status);
    return cursor;
  };
  // A row of the plug-in's state after an event, from its PersistBlock.
  auto stateRow = [&](const std::vector<uint8_t>& state, size_t at, int64_t nowMs, size_t boot) {
    ReplayRow row;
    row.time = nowMs / 1000;
    row.elapsed = row.time - t0;
    row.percent = samples[at].percent;
    row.source = samples[at].source;
    row.chargeRate = BlockInt(state, kBlockChargeRate);
    row.dischargeRate = BlockInt(state, kBlockDischargeRate);
    row.pluginOnExternal = BlockInt(state, kBlockAcLine) != 0;
    // The plug-in's own formula over its own state: percent times the discharge rate on
    // battery, the percent still to gain times the charge rate on external power.
    uint32_t p = static_cast<uint32_t>(row.percent);
    row.estimate = row.pluginOnExternal
                       ? static_cast<int32_t>(static_cast<uint32_t>(100 - row.percent) *
                                              static_cast<uint32_t>(row.chargeRate))
                       : static_cast<int32_t>(p * static_cast<uint32_t>(row.dischargeRate));
    row.boot = static_cast<int>(boot);
    return row;
  };
  // The information box also refreshes the status, so it can learn: its row keeps the state after it.
  auto takeInformation = [&](int64_t timeMs, size_t boot) {
    simdev::ClearMessageBoxes();
    host.Information();
    for (const simdev::MessageBoxRecord& box : simdev::MessageBoxes())
      result.infoBoxes.push_back({timeMs / 1000, simdev::ToUtf8(box.text)});
    simdev::ClearMessageBoxes();
    host.TakeRequests();
    ReplayRow row = stateRow(host.Save(), powerAt(timeMs), timeMs, boot);
    if (!result.rows.empty()) row.timeText = result.rows.back().timeText;
    row.afterInformation = true;
    result.rows.push_back(row);
  };

  for (size_t s = 0; s < boots.size(); ++s) {
    const int64_t startMs = samples[boots[s].first].time * 1000;
    const int64_t endMs = samples[boots[s].second].time * 1000;
    int64_t now = startMs;
    powerAt(now);
    host.Create();
    host.Initialize(layout.PluginNode());
    if (s > 0) {
      host.Load(block);
      result.restarts.push_back(now / 1000);
    }
    if (!screen) {
      int height = host.Height();
      if (height <= 0 || height > 4096)
        throw InputError(layout.Path(), layout.PluginLine(),
                         "the plug-in reports a height of " + std::to_string(height) + " pixels");
      screen = std::make_unique<Screen>(options.profile.screenWidth, height);
      result.width = options.profile.screenWidth;
      result.height = height;
    }
    bool paintPending = true;
    bool timerPending = false;
    int64_t timerDue = 0;
    auto honour = [&]() {
      PluginHost::Requests r = host.TakeRequests();
      if (r.timerArmed) {
        timerPending = true;
        timerDue = now + r.timerMilliseconds;
      }
      if (r.invalidations > 0) paintPending = true;
    };
    for (;;) {
      if (paintPending) {
        paintPending = false;
        size_t at = powerAt(now);
        screen->Clear();
        ClearCapturedTexts();
        CaptureTexts(true);
        host.Paint(screen->Dc(), screen->Rect(), options.selected);
        CaptureTexts(false);
        ++result.paints;
        honour();

        std::vector<uint8_t> state = host.Save();
        if (result.timeFormat.empty() && result.rows.empty()) {
          result.timeFormat = BlockText(state, kBlockFormat, 10);
          showPercent = BlockInt(state, kBlockShowPercent);
          showTime = BlockInt(state, kBlockShowTime);
          result.refreshSeconds = BlockInt(state, kBlockRefresh);
        }
        ReplayRow row = stateRow(state, at, now, s);
        const std::vector<DrawnText>& texts = CapturedTexts();
        size_t timeIndex = showPercent ? 1 : 0;
        if (showTime && texts.size() > timeIndex) {
          row.timeText = simdev::ToUtf8(texts[timeIndex].text);
          std::string expected = TimeTextFor(row.estimate, result.timeFormat);
          if (!expected.empty() && expected != row.timeText) {
            row.textMismatch = true;
            ++result.textMismatches;
          }
        }
        if (options.frames != FrameMode::None) {
          auto frameStart = std::chrono::steady_clock::now();
          bool changed = screen->Changed();
          compareTime += std::chrono::steady_clock::now() - frameStart;
          if (options.frames == FrameMode::All || changed) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06zu.png", result.frameFiles.size());
            std::string error;
            std::string path = (fs::path(framesDir) / name).string();
            if (!WritePngBgrx(path, screen->Pixels(), screen->Width(), screen->Height(), &error))
              throw InputError(path, 0, "cannot write: " + error);
            row.frame = static_cast<int>(result.frameFiles.size());
            result.frameFiles.push_back(std::string("frames/") + name);
          }
          frameTime += std::chrono::steady_clock::now() - frameStart;
        }
        result.rows.push_back(row);
        progress.Update(row.elapsed);
        continue;
      }
      if (!timerPending || timerDue > endMs) break;
      now = timerDue;
      timerPending = false;
      powerAt(now);
      host.Timer();
      ++result.timers;
      honour();
    }
    // The device goes off (or the log ends): the user last looked at the information box.
    takeInformation(now, s);
    if (s + 1 < boots.size()) block = host.Save();
    host.Destroy();
  }
  progress.Finish();
  result.pluginSeconds = std::chrono::duration<double>(host.EventTime()).count();
  result.frameSeconds = std::chrono::duration<double>(frameTime).count();
  result.frameCompareSeconds = std::chrono::duration<double>(compareTime).count();
  result.replaySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - replayStart).count();
  return result;
}

}  // namespace zendrel
