// VarBstrFromDate for the device's one locale, en-US: "M/d/yyyy h:mm:ss tt".
#include <cstdio>
#include <string>

#include "ole_calendar.h"
#include "platform.h"

using namespace cesim_ole;

namespace {

std::string DateText(int32_t dayNumber) {
  int year, month, day;
  CivilFromDayNumber(dayNumber, &year, &month, &day);
  char text[16];
  std::snprintf(text, sizeof text, "%d/%d/%04d", month, day, year);
  return text;
}

std::string TimeText(int32_t secondOfDay) {
  const int hour = secondOfDay / 3600;
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour12, secondOfDay / 60 % 60, secondOfDay % 60,
                hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace

// Every locale is formatted as en-US: the simulated device has no other.
STDAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  *pbstrOut = nullptr;
  DateParts parts;
  if (!SplitDate(dateIn, &parts)) return E_INVALIDARG;

  std::string text;
  if (dwFlags & VAR_TIMEVALUEONLY)
    text = TimeText(parts.secondOfDay);
  else if (dwFlags & VAR_DATEVALUEONLY)
    text = DateText(parts.dayNumber);
  else if (parts.dayNumber == 0)
    // The epoch day is not shown, so a bare time reads as a time (midnight included).
    text = TimeText(parts.secondOfDay);
  else if (parts.secondOfDay == 0)
    text = DateText(parts.dayNumber);
  else
    text = DateText(parts.dayNumber) + " " + TimeText(parts.secondOfDay);

  const std::u16string wide(text.begin(), text.end());
  *pbstrOut = SysAllocStringLen(wide.data(), UINT(wide.size()));
  return *pbstrOut != nullptr ? S_OK : E_OUTOFMEMORY;
}
