// The C runtime's wide-text routines, _wtol and the strsafe copies.
#include <climits>

#include "device_root.h"

namespace {

// The comparison routines promise only the sign of their answer, not its size, so it is reduced to
// -1, 0 or 1 before it is checked.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(WideText, SearchAndCompare) {
  const WCHAR* s = u"Storage\\Skins\\a.bmp";
  EXPECT_EQ(wcslen(s), 19u);
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcsstr(s, u"Skins") - s, 8);
  EXPECT_EQ(wcsstr(s, u"") - s, 0);
  EXPECT_EQ(wcsstr(s, u"skins"), nullptr);
  EXPECT_EQ(wcschr(s, u'\\') - s, 7);
  EXPECT_EQ(wcschr(s, u'\0') - s, 19);  // the terminator counts
  EXPECT_EQ(wcschr(s, u'z'), nullptr);
  EXPECT_EQ(wcsrchr(s, u'\\') - s, 13);
  EXPECT_EQ(wcscspn(s, u".\\"), 7u);
  EXPECT_EQ(wcscspn(s, u"#"), 19u);
  EXPECT_EQ(wcsspn(u"  \t x", u" \t"), 4u);

  struct Case {
    const WCHAR* a;
    const WCHAR* b;
    int cmp, icmp;
  };
  const Case cases[] = {
      {u"abc", u"abc", 0, 0},   {u"abc", u"abd", -1, -1}, {u"ABC", u"abc", -1, 0}, {u"ab", u"abc", -1, -1},
      {u"_", u"a", -1, -1},     {u"_", u"A", 1, -1},      {u"\u00E9", u"\u00C9", 1, 1},  // only A-Z fold
      {u"\uFFFF", u"a", 1, 1},  // units compare unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.a) + " vs " + Utf8(c.b));
    EXPECT_EQ(Sign(wcscmp(c.a, c.b)), c.cmp);
    EXPECT_EQ(Sign(_wcsicmp(c.a, c.b)), c.icmp);
  }
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(_wcsnicmp(u"SKINSx", u"skinsy", 5), 0);
  EXPECT_NE(_wcsnicmp(u"SKINSx", u"skinsy", 6), 0);
  EXPECT_EQ(towupper(u'q'), u'Q');
  EXPECT_EQ(towlower(u'Q'), u'q');
  EXPECT_EQ(towupper(u'\u00E9'), u'\u00E9');
}

TEST(WideText, CopyAndConcatenate) {
  WCHAR buf[8];
  EXPECT_EQ(Utf8(wcscat(wcscpy(buf, u"ab"), u"cd")), "abcd");
  for (WCHAR& u : buf) u = u'#';
  wcsncpy(buf, u"ab", 5);
  EXPECT_EQ(Utf8(buf), "ab");
  EXPECT_EQ(buf[4], u'\0');  // padded with zeros
  EXPECT_EQ(buf[5], u'#');
  wcsncpy(buf, u"abcdef", 3);
  EXPECT_EQ(buf[2], u'c');
  EXPECT_EQ(buf[3], u'\0');  // left from the padding above: wcsncpy did not terminate
}

TEST(WideText, Wtol) {
  struct Case {
    const WCHAR* text;
    long value;
  };
  const Case cases[] = {
      {u"12px", 12},          {u"-3", -3},           {u"abc", 0},          {u"", 0},
      {u"  +7", 7},           {u"\t\n-0012", -12},   {u"+-3", 0},          {u"- 3", 0},
      {u"2147483647", 2147483647L},                  {u"2147483648", 2147483647L},
      {u"-2147483648", -2147483647L - 1},            {u"-2147483649", -2147483647L - 1},
      {u"99999999999999999999", 2147483647L},        {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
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
    cases.push_back({name, expected, text, got, Utf8(b)});
  };
  run("copy fits", S_OK, "abc", StringCchCopyW(b, 4, u"abc"));
  run("copy cut", STRSAFE_E_INSUFFICIENT_BUFFER, "ab", StringCchCopyW(b, 3, u"abc"));
  run("copy one unit", STRSAFE_E_INSUFFICIENT_BUFFER, "", StringCchCopyW(b, 1, u"abc"));
  run("copyN counts", S_OK, "abc", StringCchCopyNW(b, 8, u"abcdef", 3));
  run("copyN cut by dest", STRSAFE_E_INSUFFICIENT_BUFFER, "abc", StringCchCopyNW(b, 4, u"abcdef", 5));
  StringCchCopyW(b, 8, u"ab");
  run("cat fits", S_OK, "abcd", StringCchCatW(b, 5, u"cd"));
  run("cat cut", STRSAFE_E_INSUFFICIENT_BUFFER, "abcde", StringCchCatW(b, 6, u"efgh"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.hr);
    EXPECT_EQ(c.result, c.text);
  }

  WCHAR unterminated[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(StringCchCatW(unterminated, 4, u"x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(unterminated[3], u'd');
  WCHAR keep[2] = {u'#', 0};
  EXPECT_EQ(StringCchCopyW(keep, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(keep[0], u'#');

  size_t len = 99;
  EXPECT_EQ(StringCchLengthW(u"abc", 4, &len), S_OK);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(StringCchLengthW(u"abc", 3, &len), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringCchLengthW(nullptr, 3, &len), STRSAFE_E_INVALID_PARAMETER);
}

}  // namespace
