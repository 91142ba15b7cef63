// The wide formatting engine through each of its forms: directives as a table, then how each
// form bounds, terminates and answers. The same source runs on the simulated device and on Win32.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "support/test_platform.h"

namespace {

using testplatform::Narrow;
using testplatform::WString;

std::string Fmt(const WCHAR* format, ...) {
  WCHAR buf[512];
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(buf, 512, format, args);
  va_end(args);
  return n < 0 ? std::string("<cut>") : Narrow(buf);
}

struct Row {
  std::string got;
  std::string expected;
};

TEST(WideFormat, Directives) {
  const std::string pointerZeros(sizeof(void*) * 2 - 4, '0');
  const Row rows[] = {
      {Fmt(TEXT("%d"), 42), "42"},
      {Fmt(TEXT("%i"), INT_MIN), "-2147483648"},
      {Fmt(TEXT("%5d|%-5d|"), 42, 42), "   42|42   |"},
      {Fmt(TEXT("%05d %05d"), 42, -42), "00042 -0042"},
      {Fmt(TEXT("%+d % d %+d"), 42, 42, -1), "+42  42 -1"},
      {Fmt(TEXT("%.3d|%.0d|%08.3d"), 7, 0, 7),
       KNOWN_DIFFERENCE(Win32, "Wine's wide printf pads %08.3d with zeros; the documentation and the device "
                               "ignore the 0 flag where a precision is given")
           ? "007||00000007"
           : "007||     007"},
      {Fmt(TEXT("%-05d|"), 3), "3    |"},
      {Fmt(TEXT("%u"), -1), "4294967295"},
      {Fmt(TEXT("%x %X %#x %#X %#x"), 255, 255, 255, 255, 0), "ff FF 0xff 0XFF 0"},
      {Fmt(TEXT("%#08x"), 255), "0x0000ff"},
      {Fmt(TEXT("%o %#o %#o"), 8, 8, 0), "10 010 0"},
      {Fmt(TEXT("%hd %hu"), 65535, 65541), "-1 5"},
      {Fmt(TEXT("%ld %lu"), static_cast<LONG>(-5), static_cast<DWORD>(4000000000u)), "-5 4000000000"},
      {Fmt(TEXT("%lld %I64u"), static_cast<long long>(INT64_MIN), static_cast<unsigned long long>(UINT64_MAX)),
       "-9223372036854775808 18446744073709551615"},
      {Fmt(TEXT("%I64x %I64X"), 0x123456789abULL, 0x123456789abULL), "123456789ab 123456789AB"},
      {Fmt(TEXT("%c|%3c|%-3c|"), TEXT('A'), TEXT('B'), TEXT('C')), "A|  B|C  |"},
      {Fmt(TEXT("%C%hc%lc%wc"), 'b', 'z', 0x3A9, 0x20AC), "bzΩ€"},
      {Fmt(TEXT("%s|%ls|%ws"), TEXT("wide"), TEXT("long"), TEXT("ws")), "wide|long|ws"},
      {Fmt(TEXT("%S|%hs"), "narrow", "short"), "narrow|short"},
      {Fmt(TEXT("%S%S"), "\xe9", "\x80"),
       KNOWN_DIFFERENCE(Win32, "%S converts in the C runtime's C locale, a byte to the unit of its value "
                               "(0x80 to U+0080); the device converts with its code page 1252 (0x80 to the euro sign)")
           ? "\xC3\xA9\xC2\x80"
           : "é€"},
      {Fmt(TEXT("%s|%S|%.3s"), static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr),
           static_cast<const WCHAR*>(nullptr)),
       "(null)|(null)|(nu"},
      {Fmt(TEXT("%.2s|%6s|%-6s|"), TEXT("abcdef"), TEXT("abc"), TEXT("abc")), "ab|   abc|abc   |"},
      {Fmt(TEXT("%*d|%-*d|%*d|"), 5, 42, 4, 7, -4, 7), "   42|7   |7   |"},
      {Fmt(TEXT("%.*s|%.*d"), 2, TEXT("abcdef"), -1, 5), "ab|5"},
      {Fmt(TEXT("%d%%|100%%|%"), 57), "57%|100%|"},
      {Fmt(TEXT("%02d:%02d"), 5, 7), "05:07"},
      {Fmt(TEXT("%p"), reinterpret_cast<void*>(0x1234)), pointerZeros + "1234"},
      {Fmt(TEXT("%5.1f|%e"), 3.14159, 1250.0),
       KNOWN_DIFFERENCE(Win32, "msvcrt.dll writes an exponent with at least three digits; the device with two")
           ? "  3.1|1.250000e+003"
           : "  3.1|1.250000e+03"},
      {Fmt(TEXT("%y")), "y"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected);
}

// %n takes its argument; the device, as later Microsoft runtimes by default, stores nothing there.
TEST(WideFormat, CountDirective) {
  WCHAR buf[32];
  int n = -1;
  EXPECT_EQ(_snwprintf(buf, 32, TEXT("abc%n%5d"), &n, 1), 8);
  EXPECT_EQ(Narrow(buf), "abc    1");
  EXPECT_EQ(n, KNOWN_DIFFERENCE(Win32, "msvcrt.dll stores the count through %n; the device's runtime stores "
                                       "nothing") ? 3 : -1);
}

TEST(WideFormat, UnboundedAndMicrosoftBoundedForms) {
  WCHAR buf[16];
  // %ls is wide text in every runtime: mingw-w64's C++ swprintf without a count is its own C99 one,
  // where %s is narrow.
  EXPECT_EQ(swprintf(buf, TEXT("%ls-%d"), TEXT("ab"), 12), 5);
  EXPECT_EQ(Narrow(buf), "ab-12");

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
    for (WCHAR& u : buf) u = TEXT('#');
    EXPECT_EQ(_snwprintf(buf, c.count, TEXT("%s"), TEXT("abc")), c.result);
    const size_t len = std::strlen(c.text);
    EXPECT_EQ(Narrow(WString(buf, len)), c.text);
    EXPECT_EQ(buf[len], c.terminated ? TEXT('\0') : TEXT('#')) << "unit after the text";
  }
}

TEST(WideFormat, WsprintfStopsAt1024Units) {
  WString longText(2000, TEXT('x'));
  std::vector<WCHAR> buf(1100, TEXT('#'));
  EXPECT_EQ(wsprintfW(buf.data(), TEXT("%s"), longText.c_str()),
            KNOWN_DIFFERENCE(Win32, "Wine's wsprintfW answers 1024 for a text cut to 1023 units; the documentation "
                                    "and the device answer the units stored")
                ? 1024
                : 1023);
  EXPECT_EQ(buf[1022], TEXT('x'));
  EXPECT_EQ(buf[1023], TEXT('\0'));
  EXPECT_EQ(buf[1024], TEXT('#'));
  EXPECT_EQ(wsprintfW(buf.data(), TEXT("%d%%"), 99), 3);
  EXPECT_EQ(Narrow(buf.data()), "99%");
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
    for (WCHAR& u : buf) u = TEXT('#');
    EXPECT_EQ(StringCchPrintfW(buf, c.cch, TEXT("%d"), 12345), c.hr);
    EXPECT_EQ(Narrow(buf), c.text);
    EXPECT_EQ(buf[c.cch], TEXT('#')) << "unit past the capacity";
  }
  WCHAR untouched[2] = {TEXT('#'), 0};
  EXPECT_EQ(StringCchPrintfW(untouched, 0, TEXT("%d"), 1), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(untouched[0], TEXT('#'));
}

}  // namespace
