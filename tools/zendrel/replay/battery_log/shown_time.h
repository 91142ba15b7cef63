// How every output of a replay writes a time: in the replay's zone, which is the battery log's
// (BatteryLog::zone: the log's own offsets, else --timezone, else UTC), naming that zone.
#pragma once

#include <cstdint>
#include <string>

#include "time_field.h"

namespace zendrel {

struct ShownTime {
  std::string clock;   // "2026-01-01 08:05:37", the zone's wall clock at the instant
  std::string offset;  // "+01:00", the offset in force then; "Z" in UTC itself
  std::string zone;    // "Europe/Berlin", "UTC+01:00", "UTC"
  // "2026-01-01T08:05:37+01:00", for files a program reads.
  std::string Iso() const;
  // "2026-01-01 08:05:37 Europe/Berlin", for a person.
  std::string Text() const;
};

ShownTime ShowTime(const LocalZone& zone, int64_t utcSeconds);

}  // namespace zendrel
