// The time field of a battery log: unix seconds or milliseconds, ISO dates (2026-01-31 08:05:37,
// with or without a zone) and day-first dates (31.01.2026 08:05:37). Only real dates between 1970
// and 2100 pass.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}

namespace zendrel {

// The zone that local times (written without an offset) are read in: UTC, or an IANA zone.
class LocalZone {
 public:
  LocalZone() = default;
  // Throws UsageError when the name is not in the system's time zone database.
  explicit LocalZone(const std::string& ianaName);
  // A zone that stays at one offset, as a log whose times carry "+02:00" shows it.
  static LocalZone Fixed(int64_t offsetSeconds);
  // The offsets a log's own times carry, each (UTC instant, offset) in force from its instant on:
  // "+01:00" in winter, "+02:00" from the change to summer time. In time order.
  static LocalZone Recorded(const std::vector<std::pair<int64_t, int64_t>>& changes);
  int64_t ToUtc(int64_t localSeconds) const;
  // The offset from UTC at a UTC instant, in seconds.
  int64_t OffsetAt(int64_t utcSeconds) const;
  const std::string& Name() const { return name_; }
  bool IsUtc() const { return zone_ == nullptr && fixed_ == 0 && changes_.empty(); }

 private:
  int64_t RecordedToUtc(int64_t localSeconds) const;

  const date::time_zone* zone_ = nullptr;
  int64_t fixed_ = 0;
  std::vector<std::pair<int64_t, int64_t>> changes_;  // a recorded zone's offsets after its first
  std::string name_ = "UTC";
};

// "+01:00", "-05:30", "+00:00": an offset from UTC as ISO 8601 writes it.
std::string OffsetText(int64_t offsetSeconds);

enum class TimeShape { Unix, UnixMilliseconds, IsoDate, DayFirstDate };

struct TimeReading {
  int64_t seconds = 0;  // UTC, since 1970-01-01
  TimeShape shape = TimeShape::Unix;
  bool hadOffset = false;  // the text named its zone (Z, +02:00)
  int64_t offset = 0;      // that zone's offset in seconds
};

// False with the reason in *why when the text is not a time, or not a real one.
bool ParseTimeField(const std::string& text, const LocalZone& zone, TimeReading* out, std::string* why);

// Whether a field of a file without a header reads as a time: a date, or a number large enough to
// be unix seconds after 1973 (so that a level or a counter is not taken for one).
bool LooksLikeTime(const std::string& text);

constexpr int64_t kEarliestTime = 0;            // 1970-01-01 00:00:00 UTC
constexpr int64_t kLatestTime = 4133980799;     // 2100-12-31 23:59:59 UTC

}  // namespace zendrel
