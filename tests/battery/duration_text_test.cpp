/*
 * Checks how a signed count of seconds becomes display text. SplitDuration breaks the count into
 * the day, hour, minute and second fields of a PluginState, and FormatDuration writes the first
 * three in the style named by the state's m_format. BuildStatusTexts covers the whole way from the
 * remaining seconds to the time text, and also makes the percent text. The cases use a fresh state
 * each, so nothing carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "battery/duration_text.h"
#include "battery_fixture.h"

namespace {

struct SplitCase {
  LONG seconds;
  LONG days, hours, minutes, rest;
};

// Each part carries the sign of the whole: -93900 is -1 day (-86400), -2 hours (-7200) and -5
// minutes (-300). The lowest LONG is written as -2147483647 - 1 because 2147483648 does not fit a
// 32-bit LONG before the minus applies.
TEST(SplitDuration, SplitsTowardsZeroForEitherSign) {
  const SplitCase cases[] = {
      {0, 0, 0, 0, 0},
      {59, 0, 0, 0, 59},
      {60, 0, 0, 1, 0},
      {-59, 0, 0, 0, -59},
      {-60, 0, 0, -1, 0},
      {86399, 0, 23, 59, 59},
      {86400, 1, 0, 0, 0},
      {273907, 3, 4, 5, 7},
      {-93900, -1, -2, -5, 0},
      {2147483647, 24855, 3, 14, 7},
      {-2147483647 - 1, -24855, -3, -14, -8},
  };
  for (const SplitCase& c : cases) {
    PluginState s;
    SplitDuration(s, c.seconds);
    EXPECT_EQ(s.m_days, c.days) << c.seconds;
    EXPECT_EQ(s.m_hours, c.hours) << c.seconds;
    EXPECT_EQ(s.m_minutes, c.minutes) << c.seconds;
    EXPECT_EQ(s.m_seconds, c.rest) << c.seconds;
  }
}

struct StyleCase {
  const char16_t* code;
  const char* oneTwoFive;
};

// The order must match kDurationStyleCodes, since the test compares both tables index by index.
const StyleCase kStyles[12] = {
    {u"JHM", "1J2H5M"},         {u"J H M", "1J 2H 5M"}, {u" J  H  M", "1 J 2 H 5 M"},
    {u"jhm", "1j2h5m"},         {u"j h m", "1j 2h 5m"}, {u" j  h  m", "1 j 2 h 5 m"},
    {u"DHM", "1D2H5M"},         {u"D H M", "1D 2H 5M"}, {u" D  H  M", "1 D 2 H 5 M"},
    {u"dhm", "1d2h5m"},         {u"d h m", "1d 2h 5m"}, {u" d  h  m", "1 d 2 h 5 m"},
};

TEST(FormatDuration, WritesEachStyle) {
  for (unsigned i = 0; i < 12; ++i) {
    EXPECT_EQ(std::u16string(kDurationStyleCodes[i]), std::u16string(kStyles[i].code)) << i;
    PluginState s;
    SetText(s.m_format, kFormatCapacity, kStyles[i].code);
    s.m_days = 1;
    s.m_hours = 2;
    s.m_minutes = 5;
    WCHAR target[kDurationTextCapacity] = {};
    FormatDuration(s, target, kDurationTextCapacity);
    EXPECT_EQ(Utf8(target), kStyles[i].oneTwoFive) << simdev::ToUtf8(kStyles[i].code);
  }
}

struct ValuesCase {
  const char16_t* code;
  LONG days, hours, minutes;
  const char* text;
};

// The information box formats without the "------" rule, so zeros and extremes reach the styles.
TEST(FormatDuration, WritesAnySignedValues) {
  const ValuesCase cases[] = {
      {u"DHM", 0, 0, 0, "0D0H0M"},
      {u" D  H  M", -1, -2, -5, "-1 D -2 H -5 M"},
      {u"JHM", 2147483647, 9, 10, "2147483647J9H10M"},
      {u"j h m", -2147483647 - 1, -10, -9, "-2147483648j -10h -9m"},
      {u" d  h  m", -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
       "-2147483648 d -2147483648 h -2147483648 m"},
  };
  for (const ValuesCase& c : cases) {
    PluginState s;
    SetText(s.m_format, kFormatCapacity, c.code);
    s.m_days = c.days;
    s.m_hours = c.hours;
    s.m_minutes = c.minutes;
    // The longest expected text has 41 units, so 64 leaves room and nothing is cut here.
    WCHAR target[64] = {};
    FormatDuration(s, target, 64);
    EXPECT_EQ(Utf8(target), c.text);
  }
}

TEST(FormatDuration, CutsToTheTargetCapacity) {
  PluginState s;
  SetText(s.m_format, kFormatCapacity, u" J  H  M");
  s.m_days = 0;
  s.m_hours = 10;
  s.m_minutes = 30;
  WCHAR target[12];
  // The filler shows any write past the stated capacity. Of the 13 units of "0 J 10 H 30 M", a
  // capacity of 8 keeps seven and the closing zero.
  for (WCHAR& unit : target) unit = u'#';
  FormatDuration(s, target, 8);
  EXPECT_EQ(Utf8(target), "0 J 10 ");
  for (unsigned i = 8; i < 12; ++i) EXPECT_EQ(target[i], u'#') << i;
}

// A code must match whole: mixed case, a missing leading space or a trailing one makes it unknown.
TEST(FormatDuration, UnknownCodesLeaveTheTargetAlone) {
  const char16_t* codes[] = {u"jHm", u"JHM ", u" JHM", u"", u"J  H  M", u"dhmd", u"d h m "};
  for (const char16_t* code : codes) {
    PluginState s;
    SetText(s.m_format, kFormatCapacity, code);
    s.m_days = 1;
    WCHAR target[kDurationTextCapacity] = u"before";
    FormatDuration(s, target, kDurationTextCapacity);
    EXPECT_EQ(Utf8(target), "before") << "code \"" << simdev::ToUtf8(code) << "\"";
  }
}

struct TextCase {
  LONG remaining;
  const char16_t* code;
  const char* timeText;
};

// Less than a minute either way gives "------" before the code matters, as 30 s with an unknown
// code shows. From a minute on, an unknown code leaves the earlier text standing.
TEST(BuildStatusTexts, MakesTheTimeText) {
  const TextCase cases[] = {
      {0, u"JHM", "------"},
      {59, u"JHM", "------"},
      {-59, u"d h m", "------"},
      {30, u"nothing", "------"},
      {60, u"JHM", "0J0H1M"},
      {273907, u"d h m", "3d 4h 5m"},
      {-93900, u"JHM", "-1J-2H-5M"},
      {37800, u" J  H  M", "0 J 10 H 30 M"},
      {8640000, u"D H M", "100D 0H 0M"},
      {-2147471940, u" d  h  m", "-24854 d -23 h -59 m"},
      {-2147483647 - 1, u" D  H  M", "-24855 D -3 H -14 M"},
      {3600, u"jHm", "earlier"},
  };
  for (const TextCase& c : cases) {
    PluginState s;
    SetText(s.m_format, kFormatCapacity, c.code);
    SetText(s.m_timeText, kTimeTextCapacity, u"earlier");
    s.m_remainingSeconds = c.remaining;
    BuildStatusTexts(s);
    EXPECT_EQ(Utf8(s.m_timeText), c.timeText) << c.remaining << " s, code \"" << simdev::ToUtf8(c.code) << "\"";
  }
}

TEST(BuildStatusTexts, MakesThePercentText) {
  const struct {
    DWORD percent;
    const char* text;
  } cases[] = {{0, "0%"}, {7, "7%"}, {100, "100%"}, {255, "255%"}};
  // 255 is printed as it is, not capped at 100.
  for (const auto& c : cases) {
    PluginState s;
    s.m_currentPercent = c.percent;
    BuildStatusTexts(s);
    EXPECT_EQ(Utf8(s.m_percentText), c.text);
  }
}

}  // namespace
