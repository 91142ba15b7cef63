#include "replay/battery_use.h"

#include <algorithm>
#include <cmath>

namespace zendrel {

namespace {

constexpr int64_t kDay = 86400;

ChargePeriod::Kind KindOf(const LogSample& s) {
  return s.source == Source::External ? ChargePeriod::Charging : ChargePeriod::Discharging;
}

int64_t LocalMidnight(int64_t t, const LocalZone& zone) { return zone.ToUtc(LocalDayStart(t, zone)); }

}  // namespace

int64_t LocalDayStart(int64_t t, const LocalZone& zone) {
  const int64_t local = t + zone.OffsetAt(t);
  return (local >= 0 ? local : local - kDay + 1) / kDay * kDay;
}

void ForEachStretch(const BatteryLog& log, const std::function<void(const LogSample&, const LogSample&)>& f) {
  auto reader = log.samples.Read();
  LogSample a, b;
  if (!reader.Next(&b)) return;
  while (a = b, reader.Next(&b))
    if (!b.offBefore) f(a, b);
}

std::vector<ChargePeriod> ChargePeriods(const BatteryLog& log) {
  std::vector<ChargePeriod> periods;
  auto reader = log.samples.Read();
  LogSample s, before;
  for (bool any = false; reader.Next(&s); before = s, any = true) {
    if (any && s.offBefore) {
      periods.push_back({ChargePeriod::Off, before.time, s.time, before.percent, s.percent});
    } else if (any && KindOf(s) == periods.back().kind) {
      periods.back().to = s.time;
      periods.back().toLevel = s.percent;
      continue;
    } else if (any) {
      // The source held until the row that shows the new one: a log written on change has no row
      // through a plateau (a night full on the charger).
      periods.back().to = s.time;
    }
    periods.push_back({KindOf(s), s.time, s.time, s.percent, s.percent});
  }
  return periods;
}

std::vector<DayUse> DailyUse(const BatteryLog& log) {
  std::vector<DayUse> days;
  // Two hours past a day's length lands in the next day whether the clocks change or not; a log
  // whose own offsets jump by more than that still moves on by a day.
  auto nextMidnight = [&](int64_t midnight) {
    const int64_t next = LocalMidnight(midnight + kDay + 7200, log.zone);
    return next > midnight ? next : midnight + kDay;
  };
  auto dayAt = [&](int64_t t) -> DayUse& {
    const int64_t start = LocalMidnight(t, log.zone);
    if (days.empty()) days.push_back({start});
    while (days.back().start < start) days.push_back({nextMidnight(days.back().start)});
    return days.back();
  };
  if (!log.samples.Empty()) dayAt(log.first.time);
  ForEachStretch(log, [&](const LogSample& a, const LogSample& b) {
    const double seconds = static_cast<double>(b.time - a.time);
    const int moved = b.percent - a.percent;
    for (int64_t from = a.time; from < b.time;) {
      DayUse& day = dayAt(from);
      int64_t end = std::min(b.time, nextMidnight(day.start));
      if (end <= from) end = b.time;  // a day that offsets from outside put behind this instant
      const double share = static_cast<double>(end - from) / seconds;
      day.onSeconds += static_cast<double>(end - from);
      if (a.source == Source::External) {
        day.charged += std::max(0, moved) * share;
      } else {
        day.used += std::max(0, -moved) * share;
        day.batterySeconds += static_cast<double>(end - from);
      }
      from = end;
    }
  });
  return days;
}

void DrainRate::Add(int64_t from, int64_t to, double lost) {
  const double seconds = static_cast<double>(to - from);
  for (int64_t at = from; at < to;) {
    const int64_t key = at >= 0 ? at / bin_ : (at - bin_ + 1) / bin_;
    if (key != key_) {
      if (open_) Close();
      if (open_ && key > key_ + 1 && !broken_) {
        out_((static_cast<double>(key_) + 1.5) * static_cast<double>(bin_), NAN);
        broken_ = true;
      }
      key_ = key;
      open_ = true;
    }
    const int64_t end = std::min(to, (key + 1) * bin_);
    lost_ += lost * static_cast<double>(end - at) / seconds;
    seconds_ += static_cast<double>(end - at);
    at = end;
  }
}

void DrainRate::Close() {
  const double middle = (static_cast<double>(key_) + 0.5) * static_cast<double>(bin_);
  if (seconds_ >= static_cast<double>(bin_) / 4) {
    out_(middle, lost_ / seconds_ * 3600);
    broken_ = false;
  } else if (!broken_) {
    out_(middle, NAN);
    broken_ = true;
  }
  lost_ = seconds_ = 0;
}

void DrainRate::Finish() {
  if (open_) Close();
  open_ = false;
}

}  // namespace zendrel
