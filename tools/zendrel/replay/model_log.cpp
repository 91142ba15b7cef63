#include "replay/model_log.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "battery_log.h"

namespace zendrel {
namespace {

// A small generator of our own so the log is the same on every machine and library.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  double Uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return (state_ & 0xFFFFFF) / double(0x1000000);
  }
  double Between(double a, double b) { return a + (b - a) * Uniform(); }

 private:
  uint32_t state_;
};

struct Span {
  int64_t from, to;
};

}  // namespace

std::string ModelBatteryLog(const ModelOptions& o) {
  Random rnd(o.seed);
  const int64_t day = 86400;
  // The day's plan: on the charger overnight, except the nights the owner forgets; a top-up
  // at the desk on some afternoons; the phone switched off one night.
  std::vector<Span> charging, off, heavy;
  for (int d = 0; d < o.days; ++d) {
    int64_t base = o.start + d * day;  // 07:00 of day d
    bool forgets = d == 2 || d == 5;
    if (!forgets) {
      int64_t plug = base + static_cast<int64_t>(rnd.Between(15.0, 16.5) * 3600);  // 22:00 to 23:30
      int64_t unplug = base + day + static_cast<int64_t>(rnd.Between(-0.4, 0.3) * 3600);
      charging.push_back({plug, unplug});
    }
    if (d == 3 || (d == 6 && o.days > 6)) {
      int64_t plug = base + static_cast<int64_t>(rnd.Between(6.0, 7.5) * 3600);  // early afternoon
      charging.push_back({plug, plug + static_cast<int64_t>(rnd.Between(0.6, 1.4) * 3600)});
    }
    if (d == 3) off.push_back({base - 6 * 3600, base - 2 * 3600});  // 01:00 to 05:00, after a night off the charger
    // Calls, navigation and games: a few bursts of heavy use each day.
    int bursts = 2 + static_cast<int>(rnd.Uniform() * 3);
    for (int b = 0; b < bursts; ++b) {
      int64_t at = base + static_cast<int64_t>(rnd.Between(1.0, 14.5) * 3600);
      heavy.push_back({at, at + static_cast<int64_t>(rnd.Between(10.0, 45.0) * 60)});
    }
  }
  auto inside = [](const std::vector<Span>& spans, int64_t t) {
    for (const Span& s : spans)
      if (t >= s.from && t < s.to) return true;
    return false;
  };

  std::string csv = "time,percent,status\n";
  double charge = 86.0;
  const int64_t end = o.start + o.days * day;
  const int step = 30;
  int64_t nextRow = o.start;
  bool wasCharging = false, wasOff = false;
  double load = 1.0;
  for (int64_t t = o.start; t < end; t += step) {
    bool plugged = inside(charging, t);
    bool isOff = inside(off, t);
    double hour = std::fmod(double(t - o.start) / 3600.0 + 7.0, 24.0);
    if (plugged) {
      // Constant current to about 80 percent, then the voltage phase tapers the current.
      double perMinute = charge < 80 ? 0.95 : std::max(0.12, 0.95 * (100.0 - charge) / 22.0);
      charge = std::min(100.0, charge + perMinute * step / 60.0);
    } else if (isOff) {
      charge -= 0.15 / 3600.0 * step;
    } else {
      bool night = hour < 7.0 || hour >= 23.5;
      double perHour = night ? 0.55 : 2.3;
      if (inside(heavy, t)) perHour = 14.0;
      load += (rnd.Between(0.7, 1.3) - load) * 0.05;  // the load wanders around its mean
      // A worn cell: the last fifth of the charge goes faster.
      if (charge < 20) perHour *= 1.25;
      charge -= perHour * load / 3600.0 * step;
    }
    charge = std::max(0.0, charge);
    if (isOff) {
      wasOff = true;
      continue;
    }
    bool sourceChanged = plugged != wasCharging;
    if (t >= nextRow || sourceChanged || wasOff) {
      int percent = static_cast<int>(std::ceil(charge - 1e-9));
      percent = std::clamp(percent, 0, 100);
      const char* status = plugged ? (percent >= 100 ? "full" : "charging") : "discharging";
      csv += FormatTime(t).replace(10, 1, "T") + "Z," + std::to_string(percent) + "," + status + "\n";
      nextRow = t + o.rowSeconds + static_cast<int64_t>(rnd.Between(-4, 4));
      wasOff = false;
    }
    wasCharging = plugged;
  }
  return csv;
}

}  // namespace zendrel
