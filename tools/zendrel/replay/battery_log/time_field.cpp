#include "time_field.h"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "csv_fields.h"
#include "common/errors.h"

namespace zendrel {

LocalZone::LocalZone(const std::string& ianaName) : name_(ianaName) {
  try {
    zone_ = date::locate_zone(ianaName);
  } catch (const std::exception&) {
    throw UsageError("--timezone: '" + ianaName + "' is not a time zone of the system's database "
                     "(an IANA name such as Europe/Berlin or America/New_York)");
  }
}

LocalZone LocalZone::Fixed(int64_t offsetSeconds) {
  LocalZone z;
  z.fixed_ = offsetSeconds;
  if (offsetSeconds != 0) z.name_ = "UTC" + OffsetText(offsetSeconds);
  return z;
}

LocalZone LocalZone::Recorded(const std::vector<std::pair<int64_t, int64_t>>& changes) {
  LocalZone z = Fixed(changes.empty() ? 0 : changes.front().second);
  std::vector<int64_t> offsets = {z.fixed_};
  for (size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].second == changes[i - 1].second) continue;
    z.changes_.push_back(changes[i]);
    if (std::find(offsets.begin(), offsets.end(), changes[i].second) == offsets.end())
      offsets.push_back(changes[i].second);
  }
  // "UTC+01:00/+02:00": each offset the log's times carry, in the order they first appear.
  if (offsets.size() > 1) {
    z.name_ = "UTC";
    for (size_t i = 0; i < offsets.size() && i < 3; ++i) z.name_ += (i ? "/" : "") + OffsetText(offsets[i]);
    if (offsets.size() > 3) z.name_ += "/...";
  }
  return z;
}

std::string OffsetText(int64_t offsetSeconds) {
  const int64_t a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', static_cast<int>(a / 3600),
                static_cast<int>(a / 60 % 60));
  return text;
}

int64_t LocalZone::ToUtc(int64_t localSeconds) const {
  if (!changes_.empty()) return RecordedToUtc(localSeconds);
  if (!zone_) return localSeconds - fixed_;
  // A time inside a spring-forward gap or an autumn repeat takes the earlier reading.
  date::local_seconds local{std::chrono::seconds(localSeconds)};
  return zone_->to_sys(local, date::choose::earliest).time_since_epoch().count();
}

// The inverse of OffsetAt over the recorded offsets, so that a local midnight found from an instant
// maps back to that day: a reading that two offsets give takes the earlier instant, and one that
// falls in the hour a change skipped takes the change's instant.
int64_t LocalZone::RecordedToUtc(int64_t localSeconds) const {
  for (size_t i = 0; i <= changes_.size(); ++i) {
    const int64_t offset = i == 0 ? fixed_ : changes_[i - 1].second;
    const int64_t utc = localSeconds - offset;
    const bool afterStart = i == 0 || utc >= changes_[i - 1].first;
    const bool beforeEnd = i == changes_.size() || utc < changes_[i].first;
    if (afterStart && beforeEnd) return utc;
    if (!afterStart) return changes_[i - 1].first;
  }
  return localSeconds - changes_.back().second;
}

int64_t LocalZone::OffsetAt(int64_t utcSeconds) const {
  if (!changes_.empty()) {
    auto after = std::upper_bound(changes_.begin(), changes_.end(), utcSeconds,
                                  [](int64_t t, const std::pair<int64_t, int64_t>& c) { return t < c.first; });
    return after == changes_.begin() ? fixed_ : std::prev(after)->second;
  }
  if (!zone_) return fixed_;
  date::sys_seconds at{std::chrono::seconds(utcSeconds)};
  return zone_->get_info(at).offset.count();
}

namespace {

// Reads a run of digits at *i (at most max); the count read, 0 when there is none.
int Digits(const std::string& s, size_t* i, int max, int* value) {
  int n = 0;
  *value = 0;
  while (*i < s.size() && n < max && std::isdigit(static_cast<unsigned char>(s[*i]))) {
    *value = *value * 10 + (s[*i] - '0');
    ++*i;
    ++n;
  }
  return n;
}

bool ParseNumber(const std::string& s, TimeReading* out, std::string* why) {
  size_t dot = s.find('.');
  size_t whole = dot == std::string::npos ? s.size() : dot;
  // Beyond 14 digits even milliseconds pass 2100; a longer run never reaches the conversion.
  if (whole > 14) {
    *why = "the time '" + s + "' lies outside 1970 to 2100";
    return false;
  }
  double v = std::strtod(s.c_str(), nullptr);
  out->shape = TimeShape::Unix;
  // Android loggers often write milliseconds; no seconds count reaches 1e11 before the year 5138.
  if (v >= 1e11) {
    v /= 1000.0;
    out->shape = TimeShape::UnixMilliseconds;
  }
  out->seconds = static_cast<int64_t>(std::floor(v));
  return true;
}

// A date and time of day as written, before any range check.
struct WrittenTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The date at the start of s: 2026-01-31 (or with '/') or 31.01.2026, and its shape; *i moves past
// it. False when s starts with neither.
bool ReadDate(const std::string& s, size_t* i, WrittenTime* t, TimeShape* shape) {
  int a, b, c;
  const int na = Digits(s, i, 4, &a);
  const char sep = *i < s.size() ? s[*i] : '\0';
  if (na == 0 || (sep != '-' && sep != '/' && sep != '.')) return false;
  ++*i;
  if (Digits(s, i, 2, &b) == 0 || *i >= s.size() || s[*i] != sep) return false;
  ++*i;
  const int nc = Digits(s, i, 4, &c);
  if (na == 4 && sep != '.' && nc >= 1 && nc <= 2) {
    t->year = a, t->month = b, t->day = c;
    *shape = TimeShape::IsoDate;
  } else if (sep == '.' && na <= 2 && nc == 4) {
    t->day = a, t->month = b, t->year = c;
    *shape = TimeShape::DayFirstDate;
  } else {
    return false;
  }
  return true;
}

// The separator after the date ('T' or spaces) and the time of day: 08:05, 08:05:37 or
// 08:05:37.123 (the fraction dropped). False when neither is there.
bool ReadClock(const std::string& s, size_t* i, WrittenTime* t) {
  if (s[*i] == 'T') {
    ++*i;
  } else if (s[*i] == ' ') {
    while (*i < s.size() && s[*i] == ' ') ++*i;
  } else {
    return false;
  }
  if (Digits(s, i, 2, &t->hour) == 0 || *i >= s.size() || s[*i] != ':' || (++*i, Digits(s, i, 2, &t->minute)) != 2)
    return false;
  if (*i < s.size() && s[*i] == ':') {
    ++*i;
    if (Digits(s, i, 2, &t->second) != 2) return false;
    if (*i < s.size() && (s[*i] == '.' || s[*i] == ',')) {
      ++*i;
      int ignored;
      while (Digits(s, i, 9, &ignored) == 9) {
      }
    }
  }
  while (*i < s.size() && s[*i] == ' ') ++*i;
  return true;
}

enum class ZoneRead { None, Offset, Malformed, Impossible };

// What follows the time of day: nothing, Z, UTC, GMT, or an offset +01:00, +0100 or +01.
ZoneRead ReadZone(const std::string& s, size_t i, TimeReading* out) {
  if (i == s.size()) return ZoneRead::None;
  const std::string zoneText = s.substr(i);
  if (zoneText == "Z" || zoneText == "UTC" || zoneText == "GMT") return ZoneRead::Offset;
  if (zoneText[0] != '+' && zoneText[0] != '-') return ZoneRead::Malformed;
  size_t j = i + 1;
  int oh, om = 0;
  if (Digits(s, &j, 2, &oh) != 2) return ZoneRead::Malformed;
  if (j < s.size() && s[j] == ':') ++j;
  if (j < s.size() && Digits(s, &j, 2, &om) != 2) return ZoneRead::Malformed;
  if (j != s.size() || oh > 14 || om > 59) return ZoneRead::Impossible;
  out->offset = (zoneText[0] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
  return ZoneRead::Offset;
}

// The written date and time as a UTC instant, in its own offset or else in the local zone; false
// with the reason when the date or the time of day does not exist.
bool ToInstant(const std::string& s, WrittenTime t, const LocalZone& zone, TimeReading* out, std::string* why) {
  if (t.year < 1970 || t.year > 2100) {
    *why = "the time '" + s + "' lies outside 1970 to 2100";
    return false;
  }
  const date::year_month_day ymd{date::year{t.year}, date::month{static_cast<unsigned>(t.month)},
                                 date::day{static_cast<unsigned>(t.day)}};
  if (!ymd.ok()) {
    *why = "the date in '" + s + "' does not exist";
    return false;
  }
  // 23:59:60 is a leap second; it is read as the last second of its minute.
  const bool leap = t.hour == 23 && t.minute == 59 && t.second == 60;
  if (t.hour > 23 || t.minute > 59 || (t.second > 59 && !leap)) {
    *why = "the time of day in '" + s + "' does not exist";
    return false;
  }
  if (leap) t.second = 59;
  const int64_t local = static_cast<int64_t>(date::sys_days(ymd).time_since_epoch().count()) * 86400 +
                        t.hour * 3600 + t.minute * 60 + t.second;
  out->seconds = out->hadOffset ? local - out->offset : zone.ToUtc(local);
  return true;
}

// A date and time of day with an optional zone, in one of the shapes ReadDate knows.
bool ParseDateTime(const std::string& s, const LocalZone& zone, TimeReading* out, std::string* why) {
  const std::string neither = "the time '" + s +
                              "' is neither unix seconds nor a date and time (2026-01-31 08:05:37, "
                              "2026-01-31T08:05:37+01:00 or 31.01.2026 08:05:37)";
  size_t i = 0;
  WrittenTime t;
  if (!ReadDate(s, &i, &t, &out->shape)) {
    *why = neither;
    return false;
  }
  if (i == s.size()) {
    *why = "the time '" + s + "' has a date but no time of day";
    return false;
  }
  if (!ReadClock(s, &i, &t)) {
    *why = neither;
    return false;
  }
  switch (ReadZone(s, i, out)) {
    case ZoneRead::Malformed:
      *why = neither;
      return false;
    case ZoneRead::Impossible:
      *why = "the zone offset in '" + s + "' does not exist";
      return false;
    case ZoneRead::Offset:
      out->hadOffset = true;
      break;
    case ZoneRead::None:
      break;
  }
  return ToInstant(s, t, zone, out, why);
}

}  // namespace

bool ParseTimeField(const std::string& raw, const LocalZone& zone, TimeReading* out, std::string* why) {
  const std::string s = Trim(raw);
  *out = TimeReading{};
  const bool numeric = s.find_first_of("0123456789") != std::string::npos &&
                       s.find_first_not_of("0123456789.") == std::string::npos && s.find('.') == s.rfind('.');
  if (!(numeric ? ParseNumber(s, out, why) : ParseDateTime(s, zone, out, why))) return false;
  if (out->seconds < kEarliestTime || out->seconds > kLatestTime) {
    *why = "the time '" + s + "' lies outside 1970 to 2100";
    return false;
  }
  return true;
}

bool LooksLikeTime(const std::string& text) {
  TimeReading r;
  std::string why;
  if (!ParseTimeField(text, LocalZone(), &r, &why)) return false;
  return r.shape != TimeShape::Unix || r.seconds >= 100000000;
}

}  // namespace zendrel
