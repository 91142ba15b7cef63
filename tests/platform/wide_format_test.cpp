// The wide formatting engine through each of its forms: directives as a table, then how each
// form bounds, terminates and answers.
#include <climits>
#include <cstdint>

#include "device_root.h"

namespace {

std::string Fmt(const WCHAR* format, ...) {
  WCHAR buf[512];
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(buf, 512, format, args);
  va_end(args);
  return n < 0 ? std::string("<cut>") : Utf8(buf);
}

// Both sides are held as UTF-8 strings, so rows with characters outside ASCII compare like the
// others.
struct Row {
  std::string got;
  std::string expected;
};

TEST(WideFormat, Directives) {
  const std::string pointerZeros(sizeof(void*) * 2 - 4, '0');
  const Row rows[] = {
      {Fmt(u"%d", 42), "42"},
      {Fmt(u"%i", INT_MIN), "-2147483648"},
      {Fmt(u"%5d|%-5d|", 42, 42), "   42|42   |"},
      {Fmt(u"%05d %05d", 42, -42), "00042 -0042"},
      {Fmt(u"%+d % d %+d", 42, 42, -1), "+42  42 -1"},
      {Fmt(u"%.3d|%.0d|%08.3d", 7, 0, 7), "007||     007"},
      {Fmt(u"%-05d|", 3), "3    |"},
      {Fmt(u"%u", -1), "4294967295"},
      {Fmt(u"%x %X %#x %#X %#x", 255, 255, 255, 255, 0), "ff FF 0xff 0XFF 0"},
      {Fmt(u"%#08x", 255), "0x0000ff"},
      {Fmt(u"%o %#o %#o", 8, 8, 0), "10 010 0"},
      {Fmt(u"%hd %hu", 65535, 65541), "-1 5"},
      {Fmt(u"%ld %lu", static_cast<LONG>(-5), static_cast<DWORD>(4000000000u)), "-5 4000000000"},
      {Fmt(u"%lld %I64u", static_cast<long long>(INT64_MIN), static_cast<unsigned long long>(UINT64_MAX)),
       "-9223372036854775808 18446744073709551615"},
      {Fmt(u"%I64x %I64X", 0x123456789abULL, 0x123456789abULL), "123456789ab 123456789AB"},
      {Fmt(u"%c|%3c|%-3c|", u'A', u'B', u'C'), "A|  B|C  |"},
      {Fmt(u"%C%hc%lc%wc", 'b', 'z', 0x3A9, 0x20AC), "bzΩ€"},
      {Fmt(u"%s|%ls|%ws", u"wide", u"long", u"ws"), "wide|long|ws"},
      {Fmt(u"%S|%hs", "narrow", "short"), "narrow|short"},
      {Fmt(u"%S%S", "\xe9", "\x80"), "é€"},  // the device's code page 1252
      {Fmt(u"%s|%S|%.3s", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr),
           static_cast<const WCHAR*>(nullptr)),
       "(null)|(null)|(nu"},
      {Fmt(u"%.2s|%6s|%-6s|", u"abcdef", u"abc", u"abc"), "ab|   abc|abc   |"},
      {Fmt(u"%*d|%-*d|%*d|", 5, 42, 4, 7, -4, 7), "   42|7   |7   |"},
      {Fmt(u"%.*s|%.*d", 2, u"abcdef", -1, 5), "ab|5"},
      {Fmt(u"%d%%|100%%|%", 57), "57%|100%|"},
      {Fmt(u"%02d:%02d", 5, 7), "05:07"},
      {Fmt(u"%p", reinterpret_cast<void*>(0x1234)), pointerZeros + "1234"},
      {Fmt(u"%5.1f|%e", 3.14159, 1250.0), "  3.1|1.250000e+03"},
      {Fmt(u"%y"), "y"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected);
}

TEST(WideFormat, CountDirectiveIsNeverWrittenThrough) {
  // As the Microsoft C runtime does by default: %n stores nothing, and takes its argument.
  WCHAR buf[32];
  int n = -1;
  EXPECT_EQ(swprintf(buf, u"abc%n%5d", &n, 1), 8);
  EXPECT_EQ(Utf8(buf), "abc    1");
  EXPECT_EQ(n, -1);
}

TEST(WideFormat, UnboundedAndMicrosoftBoundedForms) {
  WCHAR buf[16];
  EXPECT_EQ(swprintf(buf, u"%s-%d", u"ab", 12), 5);
  EXPECT_EQ(Utf8(buf), "ab-12");

  struct Case {
    size_t count;
    int result;
    const char* text;  // the units written; the unit after them is checked below
    bool terminated;
  };
  const Case cases[] = {{5, 3, "abc", true}, {4, 3, "abc", true}, {3, 3, "abc", false}, {2, -1, "ab", false},
                        {0, -1, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    for (WCHAR& u : buf) u = u'#';
    EXPECT_EQ(_snwprintf(buf, c.count, u"%s", u"abc"), c.result);
    const size_t len = std::strlen(c.text);
    EXPECT_EQ(simdev::ToUtf8(std::u16string(buf, len)), c.text);
    EXPECT_EQ(buf[len], c.terminated ? u'\0' : u'#') << "unit after the text";
  }
}

TEST(WideFormat, WsprintfStopsAt1024Units) {
  std::u16string longText(2000, u'x');
  std::vector<WCHAR> buf(1100, u'#');
  EXPECT_EQ(wsprintfW(buf.data(), u"%s", longText.c_str()), 1023);
  EXPECT_EQ(buf[1022], u'x');
  EXPECT_EQ(buf[1023], u'\0');
  EXPECT_EQ(buf[1024], u'#');
  EXPECT_EQ(wsprintfW(buf.data(), u"%d%%", 99), 3);
  EXPECT_EQ(Utf8(buf.data()), "99%");
}

TEST(WideFormat, StringCchPrintfBounds) {
  struct Case {
    size_t cch;
    HRESULT hr;
    const char* text;
  };
  const Case cases[] = {{6, S_OK, "12345"}, {5, STRSAFE_E_INSUFFICIENT_BUFFER, "1234"},
                        {2, STRSAFE_E_INSUFFICIENT_BUFFER, "1"}, {1, STRSAFE_E_INSUFFICIENT_BUFFER, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cch " << c.cch);
    WCHAR buf[8];
    for (WCHAR& u : buf) u = u'#';
    EXPECT_EQ(StringCchPrintfW(buf, c.cch, u"%d", 12345), c.hr);
    EXPECT_EQ(Utf8(buf), c.text);
    EXPECT_EQ(buf[c.cch], u'#') << "unit past the capacity";
  }
  WCHAR untouched[2] = {u'#', 0};
  EXPECT_EQ(StringCchPrintfW(untouched, 0, u"%d", 1), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(untouched[0], u'#');
}

}  // namespace
