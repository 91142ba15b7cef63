// Calendar arithmetic for OLE dates.
#include "ole_calendar.h"

#include <cmath>

namespace cesim_ole {

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Days from 1 March of year 0 (proleptic Gregorian), the civil-from-days method of era cycles.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t DayNumber(int year, int month, int day) {
  return int32_t(DaysFromCivil(year, month, day) - kEpoch);
}

void CivilFromDayNumber(int32_t dayNumber, int* year, int* month, int* day) {
  const int64_t z = dayNumber + kEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (m <= 2));
  *month = m;
  *day = d;
}

int DayOfWeek(int32_t dayNumber) {
  const int r = int((int64_t(dayNumber) + 6) % 7);
  return r < 0 ? r + 7 : r;
}

bool SplitDate(double date, DateParts* out) {
  if (!(date > kFirstDay - 1.0 && date < kLastDay + 1.0)) return false;
  const double whole = std::trunc(date);
  const double fraction = std::fabs(date - whole);
  int32_t day = int32_t(whole);
  int32_t second = int32_t(std::floor(fraction * kSecondsPerDay + 0.5));
  if (second >= kSecondsPerDay) {
    second -= kSecondsPerDay;
    ++day;
  }
  if (day > kLastDay) return false;
  out->dayNumber = day;
  out->secondOfDay = second;
  return true;
}

double JoinDate(int32_t dayNumber, int32_t secondOfDay) {
  const double fraction = double(secondOfDay) / kSecondsPerDay;
  return dayNumber < 0 ? dayNumber - fraction : dayNumber + fraction;
}

}  // namespace cesim_ole
