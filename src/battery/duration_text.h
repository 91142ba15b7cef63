// The texts drawn and shown for the battery: the percent text and a duration in one of twelve
// day/hour/minute styles chosen by the style code in m_format.
#pragma once

#include <stddef.h>

#include "battery/plugin_state.h"

// The style codes in table order, and for each the format it applies to days, hours, minutes.
extern const WCHAR* const kDurationStyleCodes[12];
extern const WCHAR* const kDurationStyleFormats[12];

// Splits signed seconds into m_days, m_hours, m_minutes and m_seconds, each part 0 or of the
// sign of seconds.
void SplitDuration(PluginState& s, LONG seconds);
// Writes m_days, m_hours and m_minutes into target in the style m_format selects, never more
// than capacity units with the terminator; a code that matches no style leaves target as it was.
void FormatDuration(const PluginState& s, WCHAR* target, size_t capacity);
// m_percentText from m_currentPercent; m_timeText from m_remainingSeconds, or "------" when the
// estimate is under a minute either way.
void BuildStatusTexts(PluginState& s);
