// CVOString conversions: quoting, hexadecimal, the last error's text and dates.
#include <gtest/gtest.h>

#include "date_service_seam.h"
#include "device_control.h"
#include "string_view_of.h"

namespace {

const WCHAR* const kNull = nullptr;

// Puts quotes around a text but not around null, so a message tells an empty input from a missing
// one.
std::string Quoted(const WCHAR* text) { return text ? "'" + Narrow(text) + "'" : "null"; }

struct TextCase {
  const WCHAR* in;
  const char16_t* out;  // null: a null string
};

// Null and empty are checked apart, because the text comparison treats them alike: a null result
// reads as an empty text. The count is passed because the array arrives as a pointer.
void CheckTable(const char* name, CVOString (*convert)(LPCWSTR), const TextCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const TextCase& c = cases[i];
    const CVOString got = convert(c.in);
    EXPECT_EQ(got.IsNull(), c.out == nullptr) << name << "(" << Quoted(c.in) << ") gave " << Describe(got);
    EXPECT_EQ(TextOf(got), std::u16string(c.out ? c.out : u"")) << name << "(" << Quoted(c.in) << ") gave "
                                                                << Describe(got);
  }
}

// Quote puts the text in quotes and writes each inner quote as %22, but leaves the percent sign as
// it is. A text that already holds %22 is therefore ambiguous: Quote("%22") gives the same result
// as quoting a single quote, and Unquote turns both into a quote. Null and empty quote alike,
// while Unquote keeps null as null.
TEST(CVOStringQuote, QuoteAndUnquote) {
  const TextCase quote[] = {
      {TEXT("a\"b"), u"\"a%22b\""}, {TEXT(""), u"\"\""}, {kNull, u"\"\""},
      {TEXT("50%"), u"\"50%\""},    {TEXT("\""), u"\"%22\""}, {TEXT("%22"), u"\"%22\""},
  };
  // The outer quotes go only as a pair: a lone quote and "abc with just an opening one stay whole.
  // %22 is decoded even without outer quotes, and a bare quote inside a quoted text is kept.
  const TextCase unquote[] = {
      {TEXT("\"a%22b\""), u"a\"b"}, {TEXT("\"\""), u""},        {TEXT("\""), u"\""},
      {TEXT("\"abc"), u"\"abc"},    {TEXT("a%22b"), u"a\"b"},   {TEXT("\"%22\""), u"\""},
      {TEXT("%22"), u"\""},         {TEXT("x"), u"x"},          {TEXT(""), u""},
      {kNull, nullptr},             {TEXT("\"a\"b\""), u"a\"b"},
  };
  CheckTable("Quote", &CVOString::Quote, quote, sizeof quote / sizeof quote[0]);
  CheckTable("Unquote", &CVOString::Unquote, unquote, sizeof unquote / sizeof unquote[0]);

  // Texts that come back unchanged: three quotes become %22%22%22 inside the outer pair and are
  // decoded again. None of them holds a literal %22, which would not survive the trip.
  const WCHAR* const pairs[] = {TEXT("plain"), TEXT("\"\"\""), TEXT("50% \"off\""), TEXT("")};
  for (const WCHAR* s : pairs) {
    const CVOString quoted = CVOString::Quote(s);
    EXPECT_EQ(TextOf(CVOString::Unquote(quoted.GetBuffer())), std::u16string(s)) << "round trip of " << Quoted(s);
  }
}

// ToHex writes two capital digits for the low byte of each unit, so U+20AC gives just AC and
// cannot be restored. Both directions turn null into an empty string that is not null, unlike
// Unquote.
TEST(CVOStringHex, ToHexAndFromHex) {
  const TextCase toHex[] = {
      {TEXT("AB"), u"4142"}, {TEXT("\u00e9"), u"E9"}, {TEXT("\u20ac"), u"AC"},
      {TEXT(""), u""},       {kNull, u""},            {TEXT("\x01\x7f"), u"017F"},
  };
  // An odd number of digits gives an empty text. A character that is no hex digit counts as 0, so
  // "G1" is 0x01 and "1G" is 0x10. A pair worth 0 ends the text as a terminator does: "41004200"
  // reads as "A", and "ZZ41" as empty.
  const TextCase fromHex[] = {
      {TEXT("4142"), u"AB"}, {TEXT("4a"), u"J"},      {TEXT("414"), u""},    {TEXT("G1"), u"\x0001"},
      {TEXT("1G"), u"\x0010"}, {TEXT("41004200"), u"A"}, {TEXT("ZZ41"), u""}, {kNull, u""},
      {TEXT(""), u""},       {TEXT("e9ff"), u"\u00e9\u00ff"},
  };
  CheckTable("ToHex", &CVOString::ToHex, toHex, sizeof toHex / sizeof toHex[0]);
  CheckTable("FromHex", &CVOString::FromHex, fromHex, sizeof fromHex / sizeof fromHex[0]);

  std::u16string every;
  // Starts at 1 because a zero unit would end the text. The 16-bit counter can reach 256 and stop,
  // where an 8-bit one would wrap and loop for ever.
  for (char16_t c = 1; c <= 0xFF; ++c) every += c;
  const CVOString hex = CVOString::ToHex(every.c_str());
  // 255 units at two digits each.
  EXPECT_EQ(hex.GetLength(), 510u);
  EXPECT_EQ(TextOf(CVOString::FromHex(hex.GetBuffer())), every) << "every unit from 1 to 255 back from hex";
}

// The last error is set directly before each call, as other calls in between could replace it. The
// system's text keeps its line end, and a code without a text gives a null string, not an empty
// one.
TEST(CVOStringLastError, TheSystemTextAsGiven) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  const CVOString text = CVOString::GetLastErrorText();
  EXPECT_EQ(TextOf(text), u"The system cannot find the file specified.\r\n") << Describe(text);

  SetLastError(ERROR_INVALID_PARAMETER);
  const CVOString other = CVOString::GetLastErrorText();
  EXPECT_EQ(TextOf(other), u"The parameter is incorrect.\r\n") << Describe(other);

  SetLastError(0x20001234);
  const CVOString none = CVOString::GetLastErrorText();
  EXPECT_TRUE(none.IsNull()) << "a code with no text gave " << Describe(none);
}

// For messages only. It leaves out the milliseconds, which Same does compare, so two records can
// print alike and still differ.
std::string Show(const SYSTEMTIME& st) {
  return std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" + std::to_string(st.wDay) + " " +
         std::to_string(st.wHour) + ":" + std::to_string(st.wMinute) + ":" + std::to_string(st.wSecond) +
         " weekday " + std::to_string(st.wDayOfWeek);
}

// Comparing bytes works because SYSTEMTIME is eight 16-bit words with no padding. The weekday and
// the milliseconds count too.
bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Forced answers and debugger texts are global to the test program. Clearing them on both sides
// keeps an answer that was not used up from reaching the next test.
class CVOStringDates : public ::testing::Test {
 protected:
  void SetUp() override {
    date_seam::Reset();
    simdev::ClearDebugTexts();
  }
  void TearDown() override { date_seam::Reset(); }
};

// The weekday is worked out from the date, with 0 for Sunday. A time alone falls on day zero of
// OLE dates, 30 December 1899, a Saturday, hence the 6. The last row lies before that day: its
// date number is -1.25, where the fraction still counts forward from midnight and gives 6:00.
TEST_F(CVOStringDates, ToSystemTimeParsesInTheUserLocale) {
  struct Case {
    const WCHAR* text;
    DWORD flags;
    SYSTEMTIME expected;  // year, month, weekday, day, hour, minute, second, ms
  } cases[] = {
      {TEXT("12/20/2026 10:20:30 PM"), 0, {2026, 12, 0, 20, 22, 20, 30, 0}},
      {TEXT("December 20, 2026"), 0, {2026, 12, 0, 20, 0, 0, 0, 0}},
      {TEXT("12/20/2026 10:20:30 PM"), VAR_DATEVALUEONLY, {2026, 12, 0, 20, 0, 0, 0, 0}},
      {TEXT("12/20/2026 10:20:30 PM"), VAR_TIMEVALUEONLY, {1899, 12, 6, 30, 22, 20, 30, 0}},
      {TEXT("12/29/1899 6:00 AM"), 0, {1899, 12, 5, 29, 6, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st;
    // Filled with a pattern so that a field left unwritten, such as the milliseconds, does not
    // pass for 0.
    std::memset(&st, 0xCD, sizeof st);
    EXPECT_TRUE(CVOString(c.text).ToSystemTime(&st, c.flags)) << Quoted(c.text);
    EXPECT_TRUE(Same(st, c.expected)) << Quoted(c.text) << " flags " << c.flags << " gave " << Show(st);
  }
  EXPECT_TRUE(simdev::DebugTexts().empty()) << "successes write no debugger text";
}

// A type mismatch and an overflow have their own wording; other codes share the plain one. Those
// two rows carry a date that would parse, so the failure can only come from the forced answer.
TEST_F(CVOStringDates, ToSystemTimeFailuresSayWhyOnce) {
  struct Case {
    const char* what;
    const WCHAR* text;        // parsed by the device when no answer is forced
    HRESULT forced;           // S_OK: not forced
    const char16_t* debugText;
  } cases[] = {
      {"no date", TEXT("hello"), S_OK, u"CVOString::ToSystemTime() Failed - Type Mismatch\n"},
      {"a null string", kNull, S_OK, u"CVOString::ToSystemTime() Failed - Type Mismatch\n"},
      {"year 10000", TEXT("1/1/10000"), S_OK, u"CVOString::ToSystemTime() Failed - Overflow\n"},
      {"another failure", TEXT("12/20/2026"), E_OUTOFMEMORY, u"CVOString::ToSystemTime() Failed\n"},
      {"another failure", TEXT("12/20/2026"), E_INVALIDARG, u"CVOString::ToSystemTime() Failed\n"},
  };
  for (const Case& c : cases) {
    simdev::ClearDebugTexts();
    // The seam gives a forced answer to one parse and then forwards again, so it is set anew for
    // each row that needs it.
    if (c.forced != S_OK) date_seam::ForceParse(c.forced);
    SYSTEMTIME st;
    std::memset(&st, 0xAB, sizeof st);
    // A failed call must leave the caller's record untouched, byte for byte.
    const SYSTEMTIME before = st;
    EXPECT_FALSE(CVOString(c.text).ToSystemTime(&st, 0)) << c.what;
    EXPECT_TRUE(Same(st, before)) << c.what << ": out was written: " << Show(st);
    const std::vector<std::u16string> texts = simdev::DebugTexts();
    // Stops before texts[0] is read from an empty list.
    ASSERT_EQ(texts.size(), 1u) << c.what << ": debugger texts written";
    EXPECT_EQ(texts[0], c.debugText) << c.what << " wrote '" << Narrow(texts[0]) << "'";
  }
}

// The text is not parsed here: the seam hands over the forced date, since S_FALSE is a success
// code. Day 46376 is 20 December 2026, and the .5 is noon, hence hour 12.
TEST_F(CVOStringDates, ToSystemTimeTakesAnySuccessCode) {
  date_seam::ForceParse(S_FALSE, 46376.5);
  SYSTEMTIME st{};
  EXPECT_TRUE(CVOString(TEXT("whatever")).ToSystemTime(&st, 0)) << "S_FALSE from the parser";
  const SYSTEMTIME expected = {2026, 12, 0, 20, 12, 0, 0, 0};
  EXPECT_TRUE(Same(st, expected)) << Show(st);
}

// With no flags, a time of midnight is left out and so is the date when it is day zero. The
// weekday of the input is ignored: 30 December 1899 was a Saturday but is given here as 0.
TEST_F(CVOStringDates, FromSystemTimeFormatsInTheUserLocale) {
  struct Case {
    SYSTEMTIME in;
    DWORD flags;
    const char16_t* text;
  } cases[] = {
      {{2026, 12, 0, 20, 22, 20, 30, 0}, 0, u"12/20/2026 10:20:30 PM"},
      {{2026, 12, 0, 20, 0, 0, 0, 0}, 0, u"12/20/2026"},
      {{2026, 12, 0, 20, 22, 20, 30, 0}, VAR_DATEVALUEONLY, u"12/20/2026"},
      {{2026, 12, 0, 20, 22, 20, 30, 0}, VAR_TIMEVALUEONLY, u"10:20:30 PM"},
      {{1899, 12, 0, 30, 22, 20, 30, 0}, 0, u"10:20:30 PM"},
      {{1899, 12, 0, 29, 6, 0, 0, 0}, 0, u"12/29/1899 6:00:00 AM"},
  };
  for (const Case& c : cases) {
    CVOString s(TEXT("previous"));
    EXPECT_TRUE(s.FromSystemTime(&c.in, c.flags)) << Show(c.in);
    EXPECT_EQ(TextOf(s), c.text) << Show(c.in) << " flags " << c.flags << " gave " << Describe(s);
  }
}

// Stricter than ToSystemTime, which accepts S_FALSE. The seam runs the real formatter before it
// replaces the answer, so a formatted text may already exist when the code comes back, and the
// string must still keep its old one.
TEST_F(CVOStringDates, FromSystemTimeKeepsTheTextUnlessExactlySOk) {
  const SYSTEMTIME valid = {2026, 12, 0, 20, 22, 20, 30, 0};
  const SYSTEMTIME invalid = {2026, 2, 0, 30, 0, 0, 0, 0};
  struct Case {
    const char* what;
    const SYSTEMTIME* in;
    HRESULT forced;  // S_OK: not forced
  } cases[] = {
      {"formatter answers S_FALSE", &valid, S_FALSE},
      {"formatter answers E_FAIL", &valid, E_FAIL},
      {"30 February", &invalid, S_OK},
      {"no record", nullptr, S_OK},
  };
  for (const Case& c : cases) {
    CVOString s(TEXT("previous"));
    if (c.forced != S_OK) date_seam::ForceFormat(c.forced);
    EXPECT_FALSE(s.FromSystemTime(c.in, 0)) << c.what;
    EXPECT_EQ(TextOf(s), u"previous") << c.what << " left " << Describe(s);
    // Drops a forced answer that was not used because the formatter was not reached; it would
    // otherwise decide the next row.
    date_seam::Reset();
  }
  EXPECT_TRUE(simdev::DebugTexts().empty()) << "FromSystemTime writes no debugger text";
}

}  // namespace
