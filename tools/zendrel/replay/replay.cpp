#include "replay/replay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include <libdeflate.h>

#include "common/time_text_styles.h"
#include "replay/estimates_csv.h"
#include "common/errors.h"
#include "formats/layout_names.h"
#include "formats/persist_block_format.h"
#include "formats/remaining_time.h"
#include "common/image_out.h"
#include "host/plugin_host.h"
#include "replay/frame_writer.h"
#include "common/power_status.h"
#include "common/progress.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

// A saved block shorter than the PersistBlock reads as zeros.
int32_t BlockLong(const std::vector<uint8_t>& block, unsigned offset) {
  return block.size() < kPersistBlockSize ? 0 : PersistBlockLong(block.data(), offset);
}

std::string BlockText(const std::vector<uint8_t>& block, unsigned offset, unsigned capacity) {
  if (block.size() < kPersistBlockSize) return "";
  std::vector<WCHAR> text(capacity);
  PersistBlockText(block.data(), offset, capacity, text.data());
  return simdev::ToUtf8(text.data());
}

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
    copyDc_ = CreateCompatibleDC(hdc_);
    copy_ = CreateBgrxBitmap(hdc_, width, height, &bits_);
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

// Boots: runs of rows between the gaps the reader judged to be the device switched off, by the
// times of their first and last rows. One pass over the log; a boot is a few bytes.
std::vector<std::pair<int64_t, int64_t>> BootTimes(const BatteryLog& log) {
  std::vector<std::pair<int64_t, int64_t>> boots;
  auto reader = log.samples.Read();
  LogSample s, before;
  for (bool any = false; reader.Next(&s); any = true) {
    if (!any) boots.emplace_back(s.time, s.time);
    else if (s.offBefore) {
      boots.back().second = before.time;
      boots.emplace_back(s.time, s.time);
    }
    before = s;
  }
  boots.back().second = before.time;
  return boots;
}

// One replay: the device's clock, the plug-in object of the current boot and what it produced.
class ReplayRun {
 public:
  ReplayRun(const LayoutFile& layout, const BatteryLog& log, const ReplayOptions& options)
      : layout_(layout),
        log_(log),
        samples_(log.samples.Read()),
        options_(options),
        host_(module_),
        t0_(log.first.time),
        progress_("simulate", log.last.time - t0_),
        framesDir_((fs::path(options.outDir) / "frames").string()),
        csv_(options.estimatesPath, log.zone) {
    host_.SetTiming(options.timed);
    if (!options.estimator.empty())
      node_ = PluginNodeWith(layout, "estimator", options.estimator == "default" ? "" : options.estimator);
    banded_ = AsksForBanded(layout, options.estimator);
  }
  ~ReplayRun() {
    if (node_) node_->Release();
  }
  ReplayRun(const ReplayRun&) = delete;
  ReplayRun& operator=(const ReplayRun&) = delete;

  ReplayResult Run() {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t writesBefore = simdev::FilesOpenedForWriting();
    const double deviceBefore = simdev::DeviceCallSeconds();
    PrepareFramesFolder();
    const std::vector<std::pair<int64_t, int64_t>> boots = BootTimes(log_);
    samples_.Next(&sample_);
    for (size_t boot = 0; boot < boots.size(); ++boot) {
      RunBoot(boot, boots[boot].first * 1000, boots[boot].second * 1000);
      if (boot + 1 < boots.size()) block_ = host_.Save();
      host_.Destroy();
    }
    if (frameWriter_) {
      const auto wait = std::chrono::steady_clock::now();
      frameWriter_->Finish();
      frameTime_ += std::chrono::steady_clock::now() - wait;
    }
    progress_.Finish();
    csv_.Close();
    result_.pluginSeconds = Seconds(host_.EventTime());
    result_.raisedTimers = host_.RaisedTimers();
    result_.shortestTimerAsked = host_.ShortestRaisedTimer();
    result_.frameSeconds = Seconds(frameTime_);
    result_.frameCompareSeconds = Seconds(compareTime_);
    result_.deviceFilesWritten = simdev::FilesOpenedForWriting() - writesBefore;
    result_.deviceSeconds = simdev::DeviceCallSeconds() - deviceBefore;
    result_.replaySeconds = Seconds(std::chrono::steady_clock::now() - start);
    return std::move(result_);
  }

 private:
  // The option, or else the layout's own attribute (the last one wins, as in the plug-in).
  static bool AsksForBanded(const LayoutFile& layout, const std::string& option) {
    const std::string banded = simdev::ToUtf8(kBandedEstimatorWord);
    if (!option.empty()) return option == banded;
    bool asks = false;
    for (const LayoutAttribute& a : layout.Attributes())
      if (a.name == "estimator") asks = a.value == banded;
    return asks;
  }

  static double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

  void PrepareFramesFolder() {
    if (options_.frames == FrameMode::None) return;
    // A fresh folder of the run's own: the frames of an earlier run are replaced only when it succeeds.
    std::error_code ec;
    fs::create_directories(framesDir_, ec);
    if (ec) throw InputError(framesDir_, 0, "cannot create the frames folder: " + ec.message());
    frameWriter_ = std::make_unique<FrameWriter>();
  }

  // Sets the device's power status to the log's row at this moment; answers that row.
  const LogSample& PowerAt(int64_t timeMs) {
    const int64_t t = timeMs / 1000;
    for (const LogSample* next; (next = samples_.Peek()) && next->time <= t;) samples_.Next(&sample_);
    simdev::SetPowerStatus(PowerStatusFor(sample_));
    return sample_;
  }

  // A new object, configured from the layout and, after the first boot, restored from the block.
  void PowerOn(size_t boot) {
    PowerAt(now_);
    host_.Create();
    host_.Initialize(node_ ? node_ : layout_.PluginNode());
    if (boot > 0) {
      host_.Load(block_);
      result_.restarts.push_back(now_ / 1000);
    }
    if (!screen_) MakeScreen();
  }

  void MakeScreen() {
    const int height = host_.Height();
    if (height <= 0 || height > PluginHost::kMaxPluginHeight)
      throw InputError(layout_.Path(), layout_.PluginLine(),
                       "the plug-in reports a height of " + std::to_string(height) + " pixels");
    screen_ = std::make_unique<Screen>(options_.profile.screenWidth, height);
    result_.width = options_.profile.screenWidth;
    result_.height = height;
  }

  // Paints and timer events until no paint is pending and the next timer falls after the boot.
  void RunBoot(size_t boot, int64_t startMs, int64_t endMs) {
    now_ = startMs;
    PowerOn(boot);
    paintPending_ = true;
    timerPending_ = false;
    for (;;) {
      if (paintPending_) {
        Paint(boot);
        continue;
      }
      if (!timerPending_ || timerDue_ > endMs) break;
      now_ = timerDue_;
      timerPending_ = false;
      PowerAt(now_);
      host_.Timer();
      ++result_.timers;
      HonourRequests();
    }
    // The device goes off (or the log ends): the user last looked at the information box.
    TakeInformation(boot);
  }

  void HonourRequests() {
    PluginHost::Requests r = host_.TakeRequests();
    if (r.timerArmed) {
      timerPending_ = true;
      timerDue_ = now_ + r.timerMilliseconds;
    }
    if (r.invalidations > 0) paintPending_ = true;
  }

  void Paint(size_t boot) {
    paintPending_ = false;
    const LogSample& at = PowerAt(now_);
    screen_->Clear();
    ClearCapturedTexts();
    CaptureTexts(true);
    host_.Paint(screen_->Dc(), screen_->Rect(), options_.selected);
    CaptureTexts(false);
    ++result_.paints;
    HonourRequests();

    const std::vector<uint8_t> state = host_.Save();
    if (result_.timeFormat.empty() && result_.rows.Empty()) ReadSettings(state);
    ReplayRow row = StateRow(state, at, boot);
    timeText_ = DrawnTimeText(row);
    if (options_.frames != FrameMode::None) WriteFrame(&row);
    Keep(row);
    progress_.Update(row.time - t0_);
  }

  // The layout's settings as the plug-in kept them, from its first saved block.
  void ReadSettings(const std::vector<uint8_t>& state) {
    result_.timeFormat = BlockText(state, kBlockFormat, kFormatCapacity);
    showPercent_ = BlockLong(state, kBlockShowPercent) != 0;
    showTime_ = BlockLong(state, kBlockShowTime) != 0;
    result_.refreshSeconds = BlockLong(state, kBlockRefreshSeconds);
  }

  // A row of the plug-in's state after an event, from its PersistBlock.
  ReplayRow StateRow(const std::vector<uint8_t>& state, const LogSample& at, size_t boot) {
    ReplayRow row;
    row.time = now_ / 1000;
    row.percent = at.percent;
    row.source = at.source;
    row.chargeRate = BlockLong(state, kBlockChargeRate);
    row.dischargeRate = BlockLong(state, kBlockDischargeRate);
    const DWORD acLine = static_cast<DWORD>(BlockLong(state, kBlockAcLineStatus));
    row.estimate = RemainingSeconds(acLine, static_cast<DWORD>(row.percent), row.chargeRate, row.dischargeRate);
    // The banded estimate is the plug-in's own answer, asked through its estimate interface.
    row.banded = banded_;
    if (row.banded) {
      host_.LevelsSeconds(~static_cast<DWORD>(0), &row.estimate);
      row.nextLevelsKnown = host_.LevelsSeconds(kNextLevels, &row.nextLevels);
    }
    row.boot = static_cast<int>(boot);
    return row;
  }

  // The time text drawn ("" when the layout shows none), checked against the one the estimate
  // implies in the plug-in's style.
  std::string DrawnTimeText(const ReplayRow& row) {
    const std::vector<DrawnText>& texts = CapturedTexts();
    const size_t timeIndex = showPercent_ ? 1 : 0;
    if (!showTime_ || texts.size() <= timeIndex) return "";
    std::string text = simdev::ToUtf8(texts[timeIndex].text);
    const std::string expected = TimeTextFor(row.estimate, result_.timeFormat);
    if (!expected.empty() && expected != text) ++result_.textMismatches;
    return text;
  }

  // The row to estimates.csv, and what the accuracy and the report need of it to the result.
  void Keep(const ReplayRow& row) {
    csv_.Write(row, row.time - t0_, timeText_, row.frame >= 0 ? FramePath(row.frame) : std::string());
    result_.rows.Append(row);
  }

  void WriteFrame(ReplayRow* row) {
    const auto start = std::chrono::steady_clock::now();
    const bool changed = screen_->Changed();
    compareTime_ += std::chrono::steady_clock::now() - start;
    if (changed && options_.frames == FrameMode::Changes && ShownBefore(row)) {
      frameTime_ += std::chrono::steady_clock::now() - start;
      return;
    }
    if (options_.frames == FrameMode::All || changed) {
      const std::string name = FrameName(row->time);
      frameWriter_->Write((fs::path(framesDir_) / name).string(), screen_->Pixels(), screen_->Width(),
                          screen_->Height());
      row->frame = static_cast<int>(result_.frameFiles.Count());
      lastFramePath_ = "frames/" + name;
      FrameFile file{};
      lastFramePath_.copy(file.path, sizeof file.path - 1);
      result_.frameFiles.Append(file);
    }
    frameTime_ += std::chrono::steady_clock::now() - start;
  }

  // Most rows name the frame just written; one that repeats an earlier picture reads its name back.
  std::string FramePath(int frame) const {
    if (static_cast<uint64_t>(frame) + 1 == result_.frameFiles.Count()) return lastFramePath_;
    return result_.frameFiles.At(static_cast<uint64_t>(frame)).path;
  }

  // A picture that an earlier frame already shows (the gauge back at a level with the same texts)
  // is not written again: the row points at that frame. Pictures are told apart by two digests
  // of their pixels, 96 bits together, rather than by keeping every picture seen.
  bool ShownBefore(ReplayRow* row) {
    const size_t size = static_cast<size_t>(screen_->Width()) * screen_->Height() * 4;
    const char* pixels = reinterpret_cast<const char*>(screen_->Pixels());
    const FrameDigest digest{std::hash<std::string_view>()(std::string_view(pixels, size)),
                             libdeflate_crc32(0, pixels, size)};
    auto seen = framesShown_.find(digest);
    if (seen != framesShown_.end()) {
      row->frame = seen->second;
      ++result_.repeatedFrames;
      return true;
    }
    framesShown_.emplace(digest, static_cast<int>(result_.frameFiles.Count()));
    return false;
  }

  // A frame is named by the moment it shows, in UTC so the names sort in time order; a second
  // frame of the same second gets a counter.
  std::string FrameName(int64_t time) {
    sameSecond_ = time == lastFrameTime_ ? sameSecond_ + 1 : 0;
    lastFrameTime_ = time;
    std::string name = "frame-" + FormatTime(time) + "Z";
    name[16] = 'T';
    name.erase(std::remove(name.begin() + 17, name.end(), ':'), name.end());
    if (sameSecond_ > 0) name += "-" + std::to_string(sameSecond_);
    return name + ".png";
  }

  // The information box also refreshes the status, so it can learn: its row keeps the state after it.
  void TakeInformation(size_t boot) {
    simdev::ClearMessageBoxes();
    host_.Information();
    for (const simdev::MessageBoxRecord& box : simdev::MessageBoxes())
      result_.infoBoxes.push_back({now_ / 1000, simdev::ToUtf8(box.text)});
    simdev::ClearMessageBoxes();
    host_.TakeRequests();
    ReplayRow row = StateRow(host_.Save(), PowerAt(now_), boot);
    row.afterInformation = true;  // it shows the time text of the last paint
    Keep(row);
  }

  const LayoutFile& layout_;
  const BatteryLog& log_;
  Spool<LogSample>::Reader samples_;
  LogSample sample_;  // the log's row at the current moment
  const ReplayOptions& options_;
  PluginModule module_;
  PluginHost host_;
  const int64_t t0_;
  Progress progress_;
  const std::string framesDir_;
  EstimatesCsv csv_;
  std::string timeText_;  // drawn at the last paint
  std::string lastFramePath_;
  ReplayResult result_;
  std::vector<uint8_t> block_;  // what the last boot saved, for the next one to load
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<FrameWriter> frameWriter_;  // on another core, when frames are written
  IXMLDOMNode* node_ = nullptr;  // the node with the estimator replaced, when the options replace it
  int64_t now_ = 0;
  bool paintPending_ = false, timerPending_ = false;
  int64_t timerDue_ = 0;
  bool showPercent_ = false, showTime_ = false;
  bool banded_ = false;  // the layout, or the option, runs the banded estimator
  int64_t lastFrameTime_ = -1;
  int sameSecond_ = 0;
  std::chrono::nanoseconds frameTime_{0}, compareTime_{0};
  using FrameDigest = std::pair<size_t, uint32_t>;
  std::map<FrameDigest, int> framesShown_;  // each frame written, by its picture's digests
};

}  // namespace

ReplayResult Replay(const LayoutFile& layout, const BatteryLog& log, const ReplayOptions& options) {
  return ReplayRun(layout, log, options).Run();
}

}  // namespace zendrel
