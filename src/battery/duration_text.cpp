#include "battery/duration_text.h"

const WCHAR* const kDurationStyleCodes[12] = {
    TEXT("JHM"), TEXT("J H M"), TEXT(" J  H  M"), TEXT("jhm"), TEXT("j h m"), TEXT(" j  h  m"),
    TEXT("DHM"), TEXT("D H M"), TEXT(" D  H  M"), TEXT("dhm"), TEXT("d h m"), TEXT(" d  h  m"),
};

const WCHAR* const kDurationStyleFormats[12] = {
    TEXT("%dJ%dH%dM"), TEXT("%dJ %dH %dM"), TEXT("%d J %d H %d M"),
    TEXT("%dj%dh%dm"), TEXT("%dj %dh %dm"), TEXT("%d j %d h %d m"),
    TEXT("%dD%dH%dM"), TEXT("%dD %dH %dM"), TEXT("%d D %d H %d M"),
    TEXT("%dd%dh%dm"), TEXT("%dd %dh %dm"), TEXT("%d d %d h %d m"),
};

namespace {

bool SameText(const WCHAR* a, const WCHAR* b, size_t capacity) {
  for (size_t i = 0; i < capacity; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return false;
}

// The style's index in the table, or -1 when the code matches none.
int FindStyle(const WCHAR* code) {
  for (int i = 0; i < 12; ++i) {
    if (SameText(code, kDurationStyleCodes[i], kFormatCapacity)) return i;
  }
  return -1;
}

}  // namespace

void SplitDuration(PluginState& s, LONG seconds) {
  // No product here can overflow: each is a whole multiple of seconds' own magnitude or less.
  s.m_days = (seconds / 3600) / 24;
  s.m_hours = (seconds - s.m_days * 86400) / 3600;
  s.m_minutes = (seconds - (s.m_days * 24 + s.m_hours) * 3600) / 60;
  s.m_seconds = seconds - ((s.m_days * 24 + s.m_hours) * 60 + s.m_minutes) * 60;
}

void FormatDuration(const PluginState& s, WCHAR* target, size_t capacity) {
  const int style = FindStyle(s.m_format);
  if (style < 0) return;
  StringCchPrintfW(target, capacity, kDurationStyleFormats[style], (int)s.m_days, (int)s.m_hours,
                   (int)s.m_minutes);
}

void BuildStatusTexts(PluginState& s) {
  StringCchPrintfW(s.m_percentText, kPercentTextCapacity, TEXT("%d%%"), (int)s.m_currentPercent);
  SplitDuration(s, s.m_remainingSeconds);
  if (s.m_days == 0 && s.m_hours == 0 && s.m_minutes == 0) {
    StringCchCopyW(s.m_timeText, kTimeTextCapacity, TEXT("------"));
  } else {
    FormatDuration(s, s.m_timeText, kTimeTextCapacity);
  }
}
