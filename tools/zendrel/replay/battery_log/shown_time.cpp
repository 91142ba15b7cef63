#include "shown_time.h"

#include "battery_log.h"

namespace zendrel {

std::string ShownTime::Iso() const { return clock.substr(0, 10) + "T" + clock.substr(11) + offset; }

std::string ShownTime::Text() const { return clock + " " + zone; }

ShownTime ShowTime(const LocalZone& zone, int64_t utcSeconds) {
  ShownTime t;
  t.clock = FormatTimeIn(utcSeconds, zone);
  t.zone = zone.Name();
  t.offset = zone.IsUtc() ? "Z" : OffsetText(zone.OffsetAt(utcSeconds));
  return t;
}

}  // namespace zendrel
