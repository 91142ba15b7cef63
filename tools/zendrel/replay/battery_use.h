// How the battery was used, from the log alone: the periods of charging and discharging with the
// device-off gaps between them, the level used and charged each day, and the drain rate over time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "battery_log.h"

namespace zendrel {

// A run of rows on one power source, the device on throughout, from its first row to the row that
// shows the next run's source (or to its own last row before a gap the device was off), with the
// levels of its first and last rows; or a gap the device was off.
struct ChargePeriod {
  enum Kind : uint8_t { Discharging, Charging, Off } kind = Discharging;
  int64_t from = 0, to = 0;
  int fromLevel = 0, toLevel = 0;
};
std::vector<ChargePeriod> ChargePeriods(const BatteryLog& log);

// Of one day in the log's zone: the percent lost on battery and gained on external power, and the
// time on battery. A stretch between two rows that crosses midnight is shared by time.
struct DayUse {
  int64_t start = 0;  // the day's midnight, unix time
  double used = 0, charged = 0, batterySeconds = 0, onSeconds = 0;
};
std::vector<DayUse> DailyUse(const BatteryLog& log);

// The drain rate on battery in percent per hour, over bins of a fixed length: each bin's percent
// lost over its time on battery. A bin with less than a quarter of its time on battery has no
// rate; the first of a run of those breaks the line (a NaN value).
class DrainRate {
 public:
  using Out = std::function<void(double t, double percentPerHour)>;
  DrainRate(int64_t binSeconds, Out out) : bin_(binSeconds), out_(std::move(out)) {}
  // A stretch between two rows on battery, the device on throughout, in time order.
  void Add(int64_t from, int64_t to, double lost);
  void Finish();

 private:
  void Close();
  int64_t bin_;
  Out out_;
  int64_t key_ = 0;
  bool open_ = false;
  double lost_ = 0, seconds_ = 0;
  bool broken_ = true;
};

// The zone's clock reading (local seconds) of the midnight that starts the day of t.
int64_t LocalDayStart(int64_t t, const LocalZone& zone);

// Every stretch between two consecutive rows with the device on throughout: the row before and
// the row after.
void ForEachStretch(const BatteryLog& log, const std::function<void(const LogSample&, const LogSample&)>& f);

}  // namespace zendrel
