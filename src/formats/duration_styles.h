// The twelve styles of the time text: the code a layout's "format" names, the format that code
// applies to days, hours and minutes, and how a duration splits into those parts.
#pragma once

#include "platform.h"

enum { kDurationStyleCount = 12 };

// The style codes in table order, and for each the format it applies to days, hours, minutes.
static const WCHAR* const kDurationStyleCodes[kDurationStyleCount] = {
    TEXT("JHM"), TEXT("J H M"), TEXT(" J  H  M"), TEXT("jhm"), TEXT("j h m"), TEXT(" j  h  m"),
    TEXT("DHM"), TEXT("D H M"), TEXT(" D  H  M"), TEXT("dhm"), TEXT("d h m"), TEXT(" d  h  m"),
};

static const WCHAR* const kDurationStyleFormats[kDurationStyleCount] = {
    TEXT("%dJ%dH%dM"), TEXT("%dJ %dH %dM"), TEXT("%d J %d H %d M"),
    TEXT("%dj%dh%dm"), TEXT("%dj %dh %dm"), TEXT("%d j %d h %d m"),
    TEXT("%dD%dH%dM"), TEXT("%dD %dH %dM"), TEXT("%d D %d H %d M"),
    TEXT("%dd%dh%dm"), TEXT("%dd %dh %dm"), TEXT("%d d %d h %d m"),
};

// The text drawn instead when the duration is under a minute either way.
static const WCHAR kNoDurationText[] = TEXT("------");

struct DurationParts {
  LONG days, hours, minutes, seconds;
};

// Each part is 0 or of the sign of seconds. No product here can overflow: each is a whole
// multiple of seconds' own magnitude or less.
inline DurationParts SplitDurationSeconds(LONG seconds) {
  DurationParts d;
  d.days = (seconds / 3600) / 24;
  d.hours = (seconds - d.days * 86400) / 3600;
  d.minutes = (seconds - (d.days * 24 + d.hours) * 3600) / 60;
  d.seconds = seconds - ((d.days * 24 + d.hours) * 60 + d.minutes) * 60;
  return d;
}

// The style's index in the table, or -1 when code (read up to capacity units) matches none.
inline int FindDurationStyle(const WCHAR* code, unsigned capacity) {
  for (int style = 0; style < kDurationStyleCount; ++style) {
    const WCHAR* known = kDurationStyleCodes[style];
    for (unsigned i = 0; i < capacity; ++i) {
      if (code[i] != known[i]) break;
      if (code[i] == 0) return style;
    }
  }
  return -1;
}
