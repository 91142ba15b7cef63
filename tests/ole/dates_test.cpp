// OLE date services for the en-US user locale, through the API alone; each check names the input
// and what it saw. Day numbers below were worked out from the Gregorian calendar by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform.h"
#include "support/test_platform.h"

namespace {

// A DATE counts days, so one second is 1/86400 of a unit.
constexpr double kSecond = 1.0 / 86400;
// Whole days from 30 December 1899, which is day 0; 1 January 2026 is 46023, and 353 days later is
// 46376.
constexpr double kDec20_2026 = 46376;
// 80430 seconds after midnight, about 0.9309 of a day.
constexpr double k22_20_30 = (22 * 3600 + 20 * 60 + 30) * kSecond;
// What Wine's parser makes of text the device refuses: December 1, 1 PM and 1999.
constexpr double kWineDecJan = 46357, kWine1300Pm = 13.0 / 24, kWine0099 = 36525;

using testplatform::Narrow;

// One parse and its expected answer. The date is compared only when hr is a success code, so the
// rows for refused text just carry 0.
struct ParseCase {
  const OLECHAR* text;
  ULONG flags;
  HRESULT hr;
  double date;
};

// True when the text equals one of the listed strings exactly; spaces and letter case count.
bool Is(const OLECHAR* text, std::initializer_list<const char*> any) {
  for (const char* t : any) {
    if (Narrow(text) == t) return true;
  }
  return false;
}

// What desktop Win32 answers where it parses otherwise than the device.
ParseCase OnThisPlatform(ParseCase c) {
  // The text is tested first, so the difference is consulted only for the row it concerns. 47837
  // is 20 December 2030, 1461 days after the same day in 2026.
  if (Is(c.text, {"12/20/30"}) &&
      KNOWN_DIFFERENCE(Win32, "a two-digit year follows the desktop's calendar setting (Wine reads 30 as 2030); the "
                              "device reads 30 to 99 as 1930 to 1999")) {
    c.date = 47837;
  }
  if (Is(c.text, {"Dec Jan 2026", "13:00 PM", "12/31/0099"}) &&
      KNOWN_DIFFERENCE(Win32, "Wine's VarDateFromStr takes a second month name, 13:00 PM and the year 0099, which the "
                              "device refuses")) {
    c.hr = S_OK;
    // The last branch needs no test of its own: the enclosing condition leaves only "12/31/0099"
    // for it.
    c.date = Is(c.text, {"Dec Jan 2026"}) ? kWineDecJan : Is(c.text, {"13:00 PM"}) ? kWine1300Pm : kWine0099;
  }
  if (Is(c.text, {"1/1/10000", "12/31/99999", "Jan 1, 123456789012"}) &&
      KNOWN_DIFFERENCE(Win32, "Wine's VarDateFromStr answers a year past 9999 as no date at all (DISP_E_TYPEMISMATCH); "
                              "the device as an overflow")) {
    c.hr = DISP_E_TYPEMISMATCH;
  }
  return c;
}

// Runs one row through VarDateFromStr after adjusting the expectation for the platform. The
// adjustment works on a copy, so the same row can be checked again under another locale.
void CheckParse(const ParseCase& asked, LCID lcid) {
  const ParseCase c = OnThisPlatform(asked);
  // A marker that no row expects: a call that reports success without storing a date fails the
  // comparison below.
  DATE date = -12345;
  const HRESULT hr = VarDateFromStr(const_cast<OLECHAR*>(c.text), lcid, c.flags, &date);
  EXPECT_EQ(hr, c.hr) << "VarDateFromStr(\"" << Narrow(c.text) << "\", 0x" << std::hex << lcid << ", "
                      << c.flags << ") answered 0x" << hr;
  // This looks at the expected result, not the actual one, so a row that should parse but is
  // refused reports its untouched date as well.
  if (SUCCEEDED(c.hr)) {
    // The tolerance is about 0.09 milliseconds, which absorbs floating-point error yet is far too
    // small to hide a difference of one second.
    EXPECT_NEAR(date, c.date, 1e-9) << "\"" << Narrow(c.text) << "\" gave " << date;
  }
}

TEST(VarDateFromStr, CommonFormsOfOneDate) {
  // The two-digit years mark the pivot: 29 gives 2029 (47472) while 30 gives 1930 (11312). A month
  // and year without a day mean the first of the month, so "12/2026" is 46357, 19 days before the
  // 20th.
  const ParseCase cases[] = {
      {TEXT("12/20/2026"), 0, S_OK, kDec20_2026},
      {TEXT("12/20/2026 10:20:30 PM"), 0, S_OK, kDec20_2026 + k22_20_30},
      {TEXT("12/20/2026 10:20:30 pm"), 0, S_OK, kDec20_2026 + k22_20_30},
      {TEXT("2026-12-20"), 0, S_OK, kDec20_2026},
      {TEXT("2026-12-20 22:20:30"), 0, S_OK, kDec20_2026 + k22_20_30},
      {TEXT("Dec 20, 2026"), 0, S_OK, kDec20_2026},
      {TEXT("20 December 2026"), 0, S_OK, kDec20_2026},
      {TEXT("December 20, 2026"), 0, S_OK, kDec20_2026},
      {TEXT("Sunday, December 20, 2026"), 0, S_OK, kDec20_2026},
      {TEXT("  12/20/2026  "), 0, S_OK, kDec20_2026},
      {TEXT("10:20:30 PM 12/20/2026"), 0, S_OK, kDec20_2026 + k22_20_30},
      {TEXT("20/12/2026"), 0, S_OK, kDec20_2026},  // day first only where month first cannot be
      {TEXT("12/20/26"), 0, S_OK, kDec20_2026},
      {TEXT("12/20/99"), 0, S_OK, 36514},
      {TEXT("12/20/29"), 0, S_OK, 47472},
      {TEXT("12/20/30"), 0, S_OK, 11312},
      {TEXT("12/2026"), 0, S_OK, 46357},
      {TEXT("2/29/2000"), 0, S_OK, 36585},
  };
  // The explicit 0x0409 is US English, so both passes agree only while the user default is that
  // locale too.
  for (const ParseCase& c : cases) {
    CheckParse(c, LOCALE_USER_DEFAULT);
    CheckParse(c, 0x0409);
  }
}

TEST(VarDateFromStr, TimesAloneAndTheValueOnlyFlags) {
  // Twelve o'clock is the odd hour: 12:00 AM is 0, and 12:30 PM is 45000 seconds. A value-only
  // flag drops the other half, and asking for a half the text lacks gives 0 with success. In -1.25
  // the whole part is day -1, 29 December 1899, and the .25 adds six hours to it, although the
  // number itself moves away from zero.
  const ParseCase cases[] = {
      {TEXT("10:20 PM"), 0, S_OK, (22 * 60 + 20) * 60 * kSecond},
      {TEXT("22:20:30"), 0, S_OK, k22_20_30},
      {TEXT("12:00 AM"), 0, S_OK, 0},
      {TEXT("12:30 PM"), 0, S_OK, 45000 * kSecond},
      {TEXT("7 am"), 0, S_OK, 7 * 3600 * kSecond},
      {TEXT("0:00:01"), 0, S_OK, kSecond},
      {TEXT("12/20/2026 10:20:30 PM"), VAR_DATEVALUEONLY, S_OK, kDec20_2026},
      {TEXT("12/20/2026 10:20:30 PM"), VAR_TIMEVALUEONLY, S_OK, k22_20_30},
      {TEXT("10:20:30 PM"), VAR_DATEVALUEONLY, S_OK, 0},
      {TEXT("12/20/2026"), VAR_TIMEVALUEONLY, S_OK, 0},
      // Before the epoch the time still counts forward from the day's start.
      {TEXT("12/29/1899 6:00 AM"), 0, S_OK, -1.25},
      {TEXT("7/4/1800 6:00 PM"), 0, S_OK, -36338.75},
      {TEXT("1/1/100"), 0, S_OK, -657434},
      {TEXT("12/31/9999 11:59:59 PM"), 0, S_OK, 2958465 + 86399 * kSecond},
  };
  for (const ParseCase& c : cases) CheckParse(c, LOCALE_USER_DEFAULT);
}

TEST(VarDateFromStr, MonthAndDayAloneTakeTheCurrentYear) {
  const std::time_t now = std::time(nullptr);
  SYSTEMTIME st{};
  // tm_year counts from 1900, so 1900 is added to get the calendar year that SYSTEMTIME holds.
  st.wYear = WORD(std::localtime(&now)->tm_year + 1900);
  st.wMonth = 12;
  st.wDay = 20;
  DATE expected = 0;
  // The expected date comes from the companion conversion because it changes with the year. The
  // test stops if that fails, since expected would still be 0.
  ASSERT_TRUE(SystemTimeToVariantTime(&st, &expected));
  CheckParse({TEXT("12/20"), 0, S_OK, expected}, LOCALE_USER_DEFAULT);
  CheckParse({TEXT("Dec 20"), 0, S_OK, expected}, LOCALE_USER_DEFAULT);
}

TEST(VarDateFromStr, TextThatIsNoDateAndDatesOutOfRange) {
  // Two kinds of refusal are kept apart. Text that forms no real date or time, such as February 29
  // in a common year or 13/13 where neither order gives a month, is a type mismatch. A well-formed
  // date whose year lies outside 100 to 9999 is an overflow; "0099" belongs there because four
  // digits mean the year 99 itself, not 1999.
  const ParseCase cases[] = {
      {TEXT(""), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("   "), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("hello"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("12"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("12/20/2026 x"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("12/20/2026 #"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("2/30/2026"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("2/29/2026"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("13/13/2026"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("0/10/2026"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("1/2/3/4"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("Dec Jan 2026"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("25:00"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("10:60"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("13:00 PM"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("10:20 10:30"), 0, DISP_E_TYPEMISMATCH, 0},
      {TEXT("1/1/10000"), 0, DISP_E_OVERFLOW, 0},
      {TEXT("12/31/0099"), 0, DISP_E_OVERFLOW, 0},
      {TEXT("12/31/99999"), 0, DISP_E_OVERFLOW, 0},
      {TEXT("Jan 1, 123456789012"), 0, DISP_E_OVERFLOW, 0},
  };
  for (const ParseCase& c : cases) CheckParse(c, LOCALE_USER_DEFAULT);
}

TEST(VarDateFromStr, MissingPointersAreRefused) {
  DATE date = 0;
  if (KNOWN_DIFFERENCE(Win32, "Wine's VarDateFromStr takes null text as no date and writes through a null result, "
                              "which faults")) {
    EXPECT_EQ(VarDateFromStr(nullptr, LOCALE_USER_DEFAULT, 0, &date), DISP_E_TYPEMISMATCH) << "null text";
    EXPECT_TRUE(testplatform::EndsInAccessViolation(
        [](void*) { VarDateFromStr(const_cast<OLECHAR*>(TEXT("12/20/2026")), LOCALE_USER_DEFAULT, 0, nullptr); },
        nullptr))
        << "null out";
    return;
  }
  EXPECT_EQ(VarDateFromStr(nullptr, LOCALE_USER_DEFAULT, 0, &date), E_INVALIDARG) << "null text";
  EXPECT_EQ(VarDateFromStr(const_cast<OLECHAR*>(TEXT("12/20/2026")), LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG)
      << "null out";
}

// One value to format and its text, held as narrow characters because the result is narrowed
// before it is compared.
struct FormatCase {
  double date;
  ULONG flags;
  const char* text;
};

TEST(VarBstrFromDate, EnglishUsTexts) {
  // Without flags, a zero part is left out: a whole day shows no time, and day 0 shows no date, so
  // -0.25 is just 6:00:00 AM. Exactly 0 has neither part and is shown as midnight. Rounding comes
  // before that choice: 86399.6 seconds become 86400, which is the next day at midnight and so
  // prints as 12/21/2026 alone.
  const FormatCase cases[] = {
      {kDec20_2026 + k22_20_30, 0, "12/20/2026 10:20:30 PM"},
      {kDec20_2026, 0, "12/20/2026"},
      {k22_20_30, 0, "10:20:30 PM"},
      {0, 0, "12:00:00 AM"},
      {0.5, 0, "12:00:00 PM"},
      {kDec20_2026 + kSecond, 0, "12/20/2026 12:00:01 AM"},
      {kDec20_2026 + k22_20_30, VAR_DATEVALUEONLY, "12/20/2026"},
      {kDec20_2026 + k22_20_30, VAR_TIMEVALUEONLY, "10:20:30 PM"},
      {0, VAR_DATEVALUEONLY, "12/30/1899"},
      {-1.25, 0, "12/29/1899 6:00:00 AM"},
      {-0.25, 0, "6:00:00 AM"},
      {2, 0, "1/1/1900"},
      {-657434, 0, "1/1/0100"},
      {2958465 + 86399 * kSecond, 0, "12/31/9999 11:59:59 PM"},
      // Rounded to the nearest second, carrying into the next day.
      {kDec20_2026 + 86399.6 * kSecond, 0, "12/21/2026"},
      {kDec20_2026 + 0.4 * kSecond, 0, "12/20/2026"},
  };
  // Each row is taken by value, because the expected text may be replaced for the platform below.
  for (FormatCase c : cases) {
    if (c.date == 0 && c.flags == VAR_DATEVALUEONLY &&
        KNOWN_DIFFERENCE(Win32, "Wine's VarBstrFromDate gives day 0 alone (12/30/1899) as an empty text")) {
      c.text = "";
    }
    if (c.date == -657434 &&
        KNOWN_DIFFERENCE(Win32, "Wine's VarBstrFromDate writes a year below 1000 without leading zeros")) {
      c.text = "1/1/100";
    }
    // Exact comparison of doubles works here because both sides are built from the same constant
    // expressions as the table rows.
    if ((c.date == kDec20_2026 + 86399.6 * kSecond || c.date == kDec20_2026 + 0.4 * kSecond) &&
        KNOWN_DIFFERENCE(Win32, "Wine's VarBstrFromDate writes a time that rounds to midnight as 12:00:00 AM; the "
                                "device writes the date alone")) {
      // Half a day separates the two rows: 86399.6 seconds lies well above it and has carried into
      // the 21st, while 0.4 seconds falls back to the 20th.
      c.text = c.date > kDec20_2026 + 0.5 ? "12/21/2026 12:00:00 AM" : "12/20/2026 12:00:00 AM";
    }
    BSTR text = nullptr;
    const HRESULT hr = VarBstrFromDate(c.date, LOCALE_USER_DEFAULT, c.flags, &text);
    EXPECT_EQ(hr, S_OK) << "VarBstrFromDate(" << c.date << ", " << c.flags << ")";
    EXPECT_EQ(Narrow(text), c.text) << "VarBstrFromDate(" << c.date << ", " << c.flags << ")";
    // Every expected text is plain ASCII, so its character count equals the number of units;
    // "12/20/2026" needs a length of 10.
    EXPECT_EQ(SysStringLen(text), std::string(c.text).size()) << "length prefix of \"" << Narrow(text) << "\"";
    SysFreeString(text);
  }
}

TEST(VarBstrFromDate, DatesOutsideTheRangeAreRefused) {
  // The accepted days run from -657434 to 2958465. The first two values are one day beyond each
  // end, and the last starts inside the range but rounds up to day 2958466.
  const double dates[] = {-657435, 2958466, 1e300, 2958465 + 86399.6 * kSecond};
  // Looked up once before the loop, as the answer decides both the special fourth date and the
  // expected state of the result pointer.
  const bool wine = KNOWN_DIFFERENCE(Win32, "Wine's VarBstrFromDate leaves the result as it was when it refuses a "
                                            "date, and writes the last half second of 9999 as 1/1/10000");
  for (double d : dates) {
    // A non-null marker that is neither read through nor freed. It shows whether a refusal cleared
    // the pointer or left it alone.
    BSTR text = reinterpret_cast<BSTR>(1);
    if (wine && d == dates[3]) {
      EXPECT_EQ(VarBstrFromDate(d, LOCALE_USER_DEFAULT, 0, &text), S_OK);
      EXPECT_EQ(Narrow(text), "1/1/10000 12:00:00 AM");
      SysFreeString(text);
      // This date was formatted and its string freed, so the refusal checks below must not run for
      // it.
      continue;
    }
    EXPECT_EQ(VarBstrFromDate(d, LOCALE_USER_DEFAULT, 0, &text), E_INVALIDARG) << "VarBstrFromDate(" << d << ")";
    EXPECT_EQ(text, wine ? reinterpret_cast<BSTR>(1) : nullptr) << "out after the refusal";
  }
}

TEST(VarBstrFromDate, RoundTripsThroughTheParser) {
  // The text carries whole seconds only, so just such values can come back unchanged. Adding 0.5
  // to -657434 gives -657433.5, which is noon on 2 January 100, not on the 1st: the whole part is
  // now day -657433.
  const double dates[] = {kDec20_2026 + k22_20_30, -1.25, -36338.75, 36585, -657434 + 0.5, k22_20_30};
  for (double d : dates) {
    BSTR text = nullptr;
    // A failed call ends the test here, before the text is handed to the parser.
    ASSERT_EQ(VarBstrFromDate(d, LOCALE_USER_DEFAULT, 0, &text), S_OK);
    DATE back = 0;
    EXPECT_EQ(VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &back), S_OK) << "\"" << Narrow(text) << "\"";
    EXPECT_NEAR(back, d, 1e-9) << "\"" << Narrow(text) << "\" read back as " << back;
    SysFreeString(text);
  }
}

// Pairs a date with its calendar fields; the tables below use it in both directions.
struct TimeCase {
  double date;
  SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
};

TEST(VariantTimeToSystemTime, DaysAndTheTimeFraction) {
  // Weekdays count from Sunday as 0. Day 61 is 1 March 1900, as 1900 had no February 29. For
  // -657434.999 the fraction is 86313.6 seconds, rounded to 86314, or 23:58:34. Rounding can also
  // carry a negative date forward: 86399.7 seconds into day -1 becomes midnight of day 0.
  const TimeCase cases[] = {
      {kDec20_2026 + k22_20_30, {2026, 12, 0, 20, 22, 20, 30, 0}},
      {0, {1899, 12, 6, 30, 0, 0, 0, 0}},
      {1.5, {1899, 12, 0, 31, 12, 0, 0, 0}},
      {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
      {-1.75, {1899, 12, 5, 29, 18, 0, 0, 0}},
      {-0.25, {1899, 12, 6, 30, 6, 0, 0, 0}},
      {-36338.75, {1800, 7, 5, 4, 18, 0, 0, 0}},
      {2, {1900, 1, 1, 1, 0, 0, 0, 0}},
      {61, {1900, 3, 4, 1, 0, 0, 0, 0}},
      {36585, {2000, 2, 2, 29, 0, 0, 0, 0}},
      {-657434, {100, 1, 5, 1, 0, 0, 0, 0}},
      {-657434.999, {100, 1, 5, 1, 23, 58, 34, 0}},
      {2958465 + 86399 * kSecond, {9999, 12, 5, 31, 23, 59, 59, 0}},
      {kDec20_2026 + 0.6 * kSecond, {2026, 12, 0, 20, 0, 0, 1, 0}},
      {kDec20_2026 + 86399.7 * kSecond, {2026, 12, 1, 21, 0, 0, 0, 0}},
      {-1 - 86399.7 * kSecond, {1899, 12, 6, 30, 0, 0, 0, 0}},
  };
  for (const TimeCase& c : cases) {
    SYSTEMTIME st;
    // Filling the record with junk makes any field the call leaves unwritten show up in the
    // comparison, including the milliseconds.
    std::memset(&st, 0xCD, sizeof st);
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << "VariantTimeToSystemTime(" << c.date << ")";
    SYSTEMTIME e = c.st;
    const bool roundsPastMidnight = c.date == kDec20_2026 + 86399.7 * kSecond || c.date == -1 - 86399.7 * kSecond;
    if (roundsPastMidnight && KNOWN_DIFFERENCE(Win32, "Wine's VariantTimeToSystemTime names the weekday of the day "
                                                      "before when the time rounds up past midnight")) {
      // Adding 6 modulo 7 steps back one weekday without going below zero: Monday 1 becomes Sunday
      // 0, and Saturday 6 becomes Friday 5.
      e.wDayOfWeek = WORD((e.wDayOfWeek + 6) % 7);
    }
    // Milliseconds are compared with 0 directly, because the time is rounded to a whole second
    // before it is split into fields.
    EXPECT_TRUE(st.wYear == e.wYear && st.wMonth == e.wMonth && st.wDay == e.wDay && st.wHour == e.wHour &&
                st.wMinute == e.wMinute && st.wSecond == e.wSecond && st.wMilliseconds == 0 &&
                st.wDayOfWeek == e.wDayOfWeek)
        << c.date << " gave " << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
        << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds << " weekday " << st.wDayOfWeek;
  }
}

TEST(VariantTimeToSystemTime, OutsideTheRangeAnswersFalse) {
  // -657435.5 is refused for its whole part, day -657435, which already lies below the range. The
  // final division yields NaN, which compares false with everything, so simple range tests need
  // care with it.
  const double dates[] = {-657435, -657435.5, 2958466, 1e10, -1e10, 0.0 / 0.0};
  for (double d : dates) {
    SYSTEMTIME st{};
    // A year that no conversion here could give, so any write to the record is noticed.
    st.wYear = 4242;
    // Only NaN differs from itself, so this picks out the last entry. Day 0 falls in 1899, hence
    // the year expected below.
    if (d != d && KNOWN_DIFFERENCE(Win32, "Wine's VariantTimeToSystemTime takes NaN as day 0")) {
      EXPECT_TRUE(VariantTimeToSystemTime(d, &st));
      EXPECT_EQ(st.wYear, 1899);
      continue;
    }
    EXPECT_FALSE(VariantTimeToSystemTime(d, &st)) << "VariantTimeToSystemTime(" << d << ")";
    EXPECT_EQ(st.wYear, 4242) << "record written although refused";
  }
}

TEST(SystemTimeToVariantTime, ValidRecordsAndTheirDates) {
  const TimeCase cases[] = {
      {kDec20_2026 + k22_20_30, {2026, 12, 0, 20, 22, 20, 30, 0}},
      {kDec20_2026 + k22_20_30, {2026, 12, 3, 20, 22, 20, 30, 999}},  // weekday and ms are not read
      {-1.25, {1899, 12, 0, 29, 6, 0, 0, 0}},
      {-36338.75, {1800, 7, 0, 4, 18, 0, 0, 0}},
      {2, {1900, 1, 0, 1, 0, 0, 0, 0}},
      {36585, {2000, 2, 0, 29, 0, 0, 0, 0}},
      {-657434, {100, 1, 0, 1, 0, 0, 0, 0}},
      {2958465 + 86399 * kSecond, {9999, 12, 0, 31, 23, 59, 59, 0}},
  };
  for (const TimeCase& c : cases) {
    // The call takes a pointer to a record that is not const, so the table row is copied first.
    SYSTEMTIME st = c.st;
    DATE date = -1;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &date))
        << "SystemTimeToVariantTime(" << st.wYear << "-" << st.wMonth << "-" << st.wDay << ")";
    EXPECT_NEAR(date, c.date, 1e-9) << st.wYear << "-" << st.wMonth << "-" << st.wDay << " gave " << date;
  }
}

TEST(SystemTimeToVariantTime, InvalidRecordsAnswerFalse) {
  // The second field can use 0 for a refusal because no carried record in the table lands on day
  // 0. As examples, month 0 of 2026 is December 2025, so its 20th is 46011, and April 31 becomes
  // May 1, 46143.
  struct Case {
    SYSTEMTIME st;
    double win32;  // what Win32 answers instead, or 0 where it refuses too
  } cases[] = {
      {{2026, 0, 0, 20, 0, 0, 0, 0}, 46011},  {{2026, 13, 0, 20, 0, 0, 0, 0}, 0},
      {{2026, 12, 0, 0, 0, 0, 0, 0}, 46356},  {{2026, 12, 0, 32, 0, 0, 0, 0}, 0},
      {{2026, 2, 0, 29, 0, 0, 0, 0}, 46082},  {{1900, 2, 0, 29, 0, 0, 0, 0}, 61},
      {{2026, 4, 0, 31, 0, 0, 0, 0}, 46143},  {{2026, 12, 0, 20, 24, 0, 0, 0}, 46377},
      {{2026, 12, 0, 20, 0, 60, 0, 0}, kDec20_2026 + 3600 * kSecond},
      {{2026, 12, 0, 20, 0, 0, 60, 0}, kDec20_2026 + 60 * kSecond},
      {{10000, 1, 0, 1, 0, 0, 0, 0}, 0},
      {{99, 12, 0, 31, 0, 0, 0, 0}, 36525},
  };
  const bool carries = KNOWN_DIFFERENCE(Win32, "Wine's SystemTimeToVariantTime carries a field past its range into "
                                               "the next (day 0 is the last of the month before, 24:00 the next day) "
                                               "and reads a year below 100 as two digits; the device refuses such a "
                                               "record");
  for (const Case& c : cases) {
    SYSTEMTIME st = c.st;
    DATE date = 42;
    // A record is expected to be accepted only where fields carry and the row names a carried
    // date; month 13 is refused either way.
    const bool taken = carries && c.win32 != 0;
    // Comparing with FALSE turns the integer answer into a bool, so any nonzero value counts as
    // acceptance.
    EXPECT_EQ(SystemTimeToVariantTime(&st, &date) != FALSE, taken)
        << "SystemTimeToVariantTime(" << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
        << st.wMinute << ":" << st.wSecond << ")";
    // A refusal must leave the date at its starting value of 42; an accepted record must give the
    // carried date.
    EXPECT_NEAR(date, taken ? c.win32 : 42, 1e-9) << "the date after it";
  }
}

}  // namespace
