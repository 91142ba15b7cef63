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

// The texts are made on every host event, so the "%d" styles are written by hand rather than
// through the general formatter; the output is the same, character for character.

// Longer than any text a style makes from three 32-bit values, terminator included.
enum : unsigned { kLongestStyleText = 48 };

// Every row is one of four letter sets (J H M, j h m, D H M, d h m) with one of three spacings:
// none, a space after each letter but the last, a space on both sides of each letter.
struct DurationStyle {
  WCHAR letters[3];
  unsigned spacing;
};

const DurationStyle kStyles[12] = {
    {{'J', 'H', 'M'}, 0}, {{'J', 'H', 'M'}, 1}, {{'J', 'H', 'M'}, 2},
    {{'j', 'h', 'm'}, 0}, {{'j', 'h', 'm'}, 1}, {{'j', 'h', 'm'}, 2},
    {{'D', 'H', 'M'}, 0}, {{'D', 'H', 'M'}, 1}, {{'D', 'H', 'M'}, 2},
    {{'d', 'h', 'm'}, 0}, {{'d', 'h', 'm'}, 1}, {{'d', 'h', 'm'}, 2},
};

bool SameText(const WCHAR* a, const WCHAR* b, size_t capacity) {
  for (size_t i = 0; i < capacity; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return false;
}

const DurationStyle* FindStyle(const WCHAR* code) {
  for (unsigned i = 0; i < 12; ++i) {
    if (SameText(code, kDurationStyleCodes[i], kFormatCapacity)) return &kStyles[i];
  }
  return nullptr;
}

// "%d" of a 32-bit value; answers the units written, no terminator.
unsigned PutDecimal(WCHAR* out, LONG value) {
  WCHAR digits[10];
  unsigned count = 0;
  DWORD magnitude = value < 0 ? 0u - (DWORD)value : (DWORD)value;
  do {
    digits[count++] = (WCHAR)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  unsigned n = 0;
  if (value < 0) out[n++] = '-';
  while (count != 0) out[n++] = digits[--count];
  return n;
}

// Copies a terminated text into target, cut and terminated to fit as the bounded formatter does.
void PutBounded(WCHAR* target, size_t capacity, const WCHAR* text, unsigned length) {
  if (capacity == 0) return;
  size_t n = length < capacity ? length : capacity - 1;
  for (size_t i = 0; i < n; ++i) target[i] = text[i];
  target[n] = 0;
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
  const DurationStyle* style = FindStyle(s.m_format);
  if (style == nullptr) return;
  const LONG values[3] = {s.m_days, s.m_hours, s.m_minutes};
  WCHAR text[kLongestStyleText];
  unsigned n = 0;
  for (unsigned i = 0; i < 3; ++i) {
    n += PutDecimal(text + n, values[i]);
    if (style->spacing == 2) text[n++] = ' ';
    text[n++] = style->letters[i];
    if (style->spacing != 0 && i < 2) text[n++] = ' ';
  }
  text[n] = 0;
  PutBounded(target, capacity, text, n);
}

void BuildStatusTexts(PluginState& s) {
  WCHAR percent[16];
  unsigned n = PutDecimal(percent, (LONG)s.m_currentPercent);
  percent[n++] = '%';
  percent[n] = 0;
  PutBounded(s.m_percentText, kPercentTextCapacity, percent, n);

  SplitDuration(s, s.m_remainingSeconds);
  if (s.m_days == 0 && s.m_hours == 0 && s.m_minutes == 0) {
    StringCchCopyW(s.m_timeText, kTimeTextCapacity, TEXT("------"));
  } else {
    FormatDuration(s, s.m_timeText, kTimeTextCapacity);
  }
}
