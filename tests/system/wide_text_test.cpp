// The C runtime's wide-text routines, _wtol and the strsafe copies, on both platforms.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform.h"
#include "support/test_platform.h"

namespace {

using testplatform::Narrow;
using testplatform::WString;

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(WideText, SearchAndCompare) {
  const WCHAR* s = TEXT("Storage\\Skins\\a.bmp");
  EXPECT_EQ(wcslen(s), 19u);
  EXPECT_EQ(wcslen(TEXT("")), 0u);
  EXPECT_EQ(wcsstr(s, TEXT("Skins")) - s, 8);
  EXPECT_EQ(wcsstr(s, TEXT("")) - s, 0);
  EXPECT_EQ(wcsstr(s, TEXT("skins")), nullptr);
  EXPECT_EQ(wcschr(s, TEXT('\\')) - s, 7);
  EXPECT_EQ(wcschr(s, TEXT('\0')) - s, 19);  // the terminator counts
  EXPECT_EQ(wcschr(s, TEXT('z')), nullptr);
  EXPECT_EQ(wcsrchr(s, TEXT('\\')) - s, 13);
  EXPECT_EQ(wcscspn(s, TEXT(".\\")), 7u);
  EXPECT_EQ(wcscspn(s, TEXT("#")), 19u);
  EXPECT_EQ(wcsspn(TEXT("  \t x"), TEXT(" \t")), 4u);

  struct Case {
    const WCHAR* a;
    const WCHAR* b;
    int cmp, icmp;
  };
  const Case cases[] = {
      {TEXT("abc"), TEXT("abc"), 0, 0},   {TEXT("abc"), TEXT("abd"), -1, -1}, {TEXT("ABC"), TEXT("abc"), -1, 0}, {TEXT("ab"), TEXT("abc"), -1, -1},
      {TEXT("_"), TEXT("a"), -1, -1},     {TEXT("_"), TEXT("A"), 1, -1},      {TEXT("\u00E9"), TEXT("\u00C9"), 1, 1},  // only A-Z fold
      {TEXT("\uFFFF"), TEXT("a"), 1, 1},  // units compare unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.a) + " vs " + Narrow(c.b));
    EXPECT_EQ(Sign(wcscmp(c.a, c.b)), c.cmp);
    EXPECT_EQ(Sign(_wcsicmp(c.a, c.b)), c.icmp);
  }
  EXPECT_EQ(wcsncmp(TEXT("abcX"), TEXT("abcY"), 3), 0);
  EXPECT_EQ(_wcsnicmp(TEXT("SKINSx"), TEXT("skinsy"), 5), 0);
  EXPECT_NE(_wcsnicmp(TEXT("SKINSx"), TEXT("skinsy"), 6), 0);
  EXPECT_EQ(towupper(TEXT('q')), TEXT('Q'));
  EXPECT_EQ(towlower(TEXT('Q')), TEXT('q'));
  EXPECT_EQ(towupper(TEXT('\u00E9')), TEXT('\u00E9'));
}

TEST(WideText, CopyAndConcatenate) {
  WCHAR buf[8];
  EXPECT_EQ(Narrow(wcscat(wcscpy(buf, TEXT("ab")), TEXT("cd"))), "abcd");
  for (WCHAR& u : buf) u = TEXT('#');
  wcsncpy(buf, TEXT("ab"), 5);
  EXPECT_EQ(Narrow(buf), "ab");
  EXPECT_EQ(buf[4], TEXT('\0'));  // padded with zeros
  EXPECT_EQ(buf[5], TEXT('#'));
  wcsncpy(buf, TEXT("abcdef"), 3);
  EXPECT_EQ(buf[2], TEXT('c'));
  EXPECT_EQ(buf[3], TEXT('\0'));  // left from the padding above: wcsncpy did not terminate
}

TEST(WideText, Wtol) {
  struct Case {
    const WCHAR* text;
    long value;
  };
  const Case cases[] = {
      {TEXT("12px"), 12},          {TEXT("-3"), -3},           {TEXT("abc"), 0},          {TEXT(""), 0},
      {TEXT("  +7"), 7},           {TEXT("\t\n-0012"), -12},   {TEXT("+-3"), 0},          {TEXT("- 3"), 0},
      {TEXT("2147483647"), 2147483647L},                  {TEXT("2147483648"), 2147483647L},
      {TEXT("-2147483648"), -2147483647L - 1},            {TEXT("-2147483649"), -2147483647L - 1},
      {TEXT("99999999999999999999"), 2147483647L},        {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(_wtol(c.text), c.value);
    EXPECT_EQ(_wtoi(c.text), static_cast<int>(c.value));
  }
}

TEST(WideText, StrsafeCopyCatLength) {
  struct Case {
    const char* name;
    HRESULT hr;
    const char* text;
    HRESULT got;
    std::string result;
  };
  WCHAR b[8];
  std::vector<Case> cases;
  auto run = [&](const char* name, HRESULT expected, const char* text, HRESULT got) {
    cases.push_back({name, expected, text, got, Narrow(b)});
  };
  run("copy fits", S_OK, "abc", StringCchCopyW(b, 4, TEXT("abc")));
  run("copy cut", STRSAFE_E_INSUFFICIENT_BUFFER, "ab", StringCchCopyW(b, 3, TEXT("abc")));
  run("copy one unit", STRSAFE_E_INSUFFICIENT_BUFFER, "", StringCchCopyW(b, 1, TEXT("abc")));
  run("copyN counts", S_OK, "abc", StringCchCopyNW(b, 8, TEXT("abcdef"), 3));
  run("copyN cut by dest", STRSAFE_E_INSUFFICIENT_BUFFER, "abc", StringCchCopyNW(b, 4, TEXT("abcdef"), 5));
  StringCchCopyW(b, 8, TEXT("ab"));
  run("cat fits", S_OK, "abcd", StringCchCatW(b, 5, TEXT("cd")));
  run("cat cut", STRSAFE_E_INSUFFICIENT_BUFFER, "abcde", StringCchCatW(b, 6, TEXT("efgh")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.hr);
    EXPECT_EQ(c.result, c.text);
  }

  WCHAR unterminated[4] = {TEXT('a'), TEXT('b'), TEXT('c'), TEXT('d')};
  EXPECT_EQ(StringCchCatW(unterminated, 4, TEXT("x")), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(unterminated[3], TEXT('d'));
  WCHAR keep[2] = {TEXT('#'), 0};
  EXPECT_EQ(StringCchCopyW(keep, 0, TEXT("x")), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(keep[0], TEXT('#'));

  size_t len = 99;
  EXPECT_EQ(StringCchLengthW(TEXT("abc"), 4, &len), S_OK);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(StringCchLengthW(TEXT("abc"), 3, &len), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringCchLengthW(nullptr, 3, &len), STRSAFE_E_INVALID_PARAMETER);
}

}  // namespace
