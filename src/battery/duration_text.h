// The texts drawn and shown for the battery: the percent text and a duration in one of twelve
// day/hour/minute styles chosen by the style code in m_format.
#pragma once

#include <stddef.h>

#include "battery/plugin_state.h"
#include "formats/duration_styles.h"

// Splits signed seconds into m_days, m_hours, m_minutes and m_seconds, each part 0 or of the
// sign of seconds.
void SplitDuration(PluginState& s, LONG seconds);
// Writes m_days, m_hours and m_minutes into target in the style m_format selects, never more
// than capacity units with the terminator; a code that matches no style leaves target as it was.
void FormatDuration(const PluginState& s, WCHAR* target, size_t capacity);
// m_percentText from m_currentPercent; m_timeText from m_remainingSeconds, or "------" when the
// estimate is under a minute either way.
void BuildStatusTexts(PluginState& s);
