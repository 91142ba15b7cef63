// OLE dates to and from SYSTEMTIME records.
#include "ole_calendar.h"
#include "platform.h"

using namespace cesim_ole;

STDAPI_(INT) VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime) {
  DateParts parts;
  if (lpSystemTime == nullptr || !SplitDate(vtime, &parts)) return FALSE;
  int year, month, day;
  CivilFromDayNumber(parts.dayNumber, &year, &month, &day);
  lpSystemTime->wYear = WORD(year);
  lpSystemTime->wMonth = WORD(month);
  lpSystemTime->wDay = WORD(day);
  lpSystemTime->wDayOfWeek = WORD(DayOfWeek(parts.dayNumber));
  lpSystemTime->wHour = WORD(parts.secondOfDay / 3600);
  lpSystemTime->wMinute = WORD(parts.secondOfDay / 60 % 60);
  lpSystemTime->wSecond = WORD(parts.secondOfDay % 60);
  lpSystemTime->wMilliseconds = 0;
  return TRUE;
}

// The day of the week and the milliseconds are not read, as on Windows.
STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime) {
  if (lpSystemTime == nullptr || pvtime == nullptr) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  if (st.wYear < kFirstYear || st.wYear > kLastYear) return FALSE;
  if (st.wMonth < 1 || st.wMonth > 12) return FALSE;
  if (st.wDay < 1 || st.wDay > DaysInMonth(st.wYear, st.wMonth)) return FALSE;
  if (st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59) return FALSE;
  *pvtime = JoinDate(DayNumber(st.wYear, st.wMonth, st.wDay), st.wHour * 3600 + st.wMinute * 60 + st.wSecond);
  return TRUE;
}
