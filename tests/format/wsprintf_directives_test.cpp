// wvsprintfW's directives as its documentation gives them, and CVOString::Format, which formats
// with it: one table for every platform.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform.h"
#include "string/CVOString.h"
#include "support/test_platform.h"

namespace {

std::string Narrow(const WCHAR* text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

std::string Out(const WCHAR* format, ...) {
  WCHAR buffer[1100];
  va_list args;
  va_start(args, format);
  const int n = wvsprintfW(buffer, format, args);
  va_end(args);
  return Narrow(buffer, n);
}

struct Row {
  std::string got;
  const char* expected;
};

TEST(WsprintfDirectives, OnlyTheDocumentedOnes) {
  const Row rows[] = {
      {Out(TEXT("%d|%i|%u"), 42, -7, -1), "42|-7|4294967295"},
      {Out(TEXT("%5d|%-5d|%05d|%05d"), 42, 42, 42, -42), "   42|42   |00042|-0042"},
      // Precision is the least count of digits, and a value of 0 still has one.
      {Out(TEXT("%.3d|%.0d|%.0u"), 7, 0, 0), "007|0|0"},
      {Out(TEXT("%x|%X|%#x|%#X"), 255, 255, 255, 255), "ff|FF|0xff|0XFF"},
      {Out(TEXT("%hd|%hu|%ld|%lu"), -1, 5, (LONG)-5, (DWORD)4000000000u), "-1|5|-5|4000000000"},
      {Out(TEXT("%I64d|%I64u|%I64x"), (LONGLONG)-9000000000LL, (ULONGLONG)9000000000ULL, (ULONGLONG)0x123456789abULL),
       "-9000000000|9000000000|123456789ab"},
      {Out(TEXT("%c|%3c|%-3c|%lc"), 'A', 'B', 'C', 'D'), "A|  B|C  |D"},
      {Out(TEXT("%hc|%C"), 'n', 'm'), "n|m"},
      {Out(TEXT("%s|%ls|%.2s|%6s|%-6s|"), TEXT("wide"), TEXT("long"), TEXT("abcdef"), TEXT("abc"), TEXT("abc")),
       "wide|long|ab|   abc|abc   |"},
      {Out(TEXT("%hs|%S"), "narrow", "also"), "narrow|also"},
      {Out(TEXT("%d%%|100%%"), 57), "57%|100%"},
      // Not wvsprintfW's: no '+' or ' ' flag, no '*' width, no floating point, octal or %n. Each such
      // type is printed as it stands and takes no argument.
      {Out(TEXT("%+d|% d|%*d|%f|%e|%g|%o|%n"), 1), "+d| d|*d|f|e|g|o|n"},
      {Out(TEXT("%f%d"), 9), "f9"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected);
}

// The documentation has a character whose value is zero passed over.
const bool kZeroCharacterWritten =
    KNOWN_DIFFERENCE(Win32, "Wine's wvsprintfW writes a zero character where the documentation passes it over");

TEST(WsprintfDirectives, AZeroCharacterIsPassedOver) {
  WCHAR buffer[16];
  const int n = wsprintfW(buffer, TEXT("a%cb"), 0);
  EXPECT_EQ(Narrow(buffer, n), kZeroCharacterWritten ? std::string("a\0b", 3) : std::string("ab"));
  CVOString s;
  EXPECT_EQ(s.Format(TEXT("a%cb"), 0), kZeroCharacterWritten ? 1 : 2);
}

std::string Formatted(CVOString& s) { return Narrow(s.GetBuffer(), (int)s.GetLength()); }

TEST(WsprintfDirectives, FormatTakesWsprintfDirectives) {
  CVOString s;
  EXPECT_EQ(s.Format(TEXT("%.0d"), 0), 1);
  EXPECT_EQ(Formatted(s), "0");
  EXPECT_EQ(s.Format(TEXT("%+d %f"), 5), 4);
  EXPECT_EQ(Formatted(s), "+d f");
  EXPECT_EQ(s.Format(TEXT("%d-%s"), 7, TEXT("x")), 3);
  EXPECT_EQ(Formatted(s), "7-x");
}

}  // namespace
