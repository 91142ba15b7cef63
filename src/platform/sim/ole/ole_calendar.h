// The proleptic Gregorian calendar behind OLE dates, shared by the date services of the device.
#pragma once

#include <cstdint>

#include "../sim_types.h"

namespace cesim_ole {

// OLE dates count days from 30 December 1899 and cover 1 January 100 to 31 December 9999.
constexpr int32_t kFirstDay = -657434;
constexpr int32_t kLastDay = 2958465;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days from 30 December 1899 to the given day (negative before it).
int32_t DayNumber(int year, int month, int day);
void CivilFromDayNumber(int32_t dayNumber, int* year, int* month, int* day);
// 0 is Sunday; 30 December 1899 was a Saturday.
int DayOfWeek(int32_t dayNumber);

// A date's parts: the calendar day and the second of that day, rounded to the nearest second
// as the platform does (milliseconds are never reported).
struct DateParts {
  int32_t dayNumber;
  int32_t secondOfDay;
};
// False for a date outside the covered range or not a number.
bool SplitDate(double date, DateParts* out);
// The day part keeps its sign while the time fraction always counts forward, so a time on a
// day before the epoch is subtracted: 29 December 1899, 06:00 is -1.25.
double JoinDate(int32_t dayNumber, int32_t secondOfDay);

}  // namespace cesim_ole
