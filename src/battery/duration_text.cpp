/*
 * Turns the percentage and the estimated seconds into the texts kept in the state.
 * BuildStatusTexts splits the seconds first, because the test for a missing duration and
 * FormatDuration both read the parts SplitDuration leaves there.
 */
#include "battery/duration_text.h"

void SplitDuration(PluginState& s, LONG seconds) {
  const DurationParts parts = SplitDurationSeconds(seconds);
  s.m_days = parts.days;
  s.m_hours = parts.hours;
  s.m_minutes = parts.minutes;
  s.m_seconds = parts.seconds;
}

void FormatDuration(const PluginState& s, WCHAR* target, size_t capacity) {
  const int style = FindDurationStyle(s.m_format, kFormatCapacity);
  if (style < 0) return;
  StringCchPrintfW(target, capacity, kDurationStyleFormats[style], (int)s.m_days, (int)s.m_hours,
                   (int)s.m_minutes);
}

void BuildStatusTexts(PluginState& s) {
  StringCchPrintfW(s.m_percentText, kPercentTextCapacity, TEXT("%d%%"), (int)s.m_currentPercent);
  SplitDuration(s, s.m_remainingSeconds);
  // The seconds part is not tested: 59 gives the placeholder, 60 a duration.
  if (s.m_days == 0 && s.m_hours == 0 && s.m_minutes == 0) {
    StringCchCopyW(s.m_timeText, kTimeTextCapacity, kNoDurationText);
  } else {
    FormatDuration(s, s.m_timeText, kTimeTextCapacity);
  }
}
