// CVOString parts, searches, trimming, case, comparisons and Replace.
#include <gtest/gtest.h>

#include "string_view_of.h"

namespace {

const WCHAR* const kNull = nullptr;

// Keeps a null text apart from '' in failure messages, since the two often have different expected
// results below.
std::string Quoted(const WCHAR* text) { return text ? "'" + Narrow(text) + "'" : "null"; }

// An index at or past the length answers 0 instead of reading on: 3 is just past 'abc', and
// 0xFFFFFFFF shows that the index is not taken as a negative number.
TEST(CVOStringParts, GetAt) {
  struct Case {
    const WCHAR* text;
    DWORD index;
    WCHAR unit;
  } cases[] = {
      {TEXT(""), 0, 0},   {TEXT(""), 1, 0},    {kNull, 0, 0},       {TEXT("abc"), 0, u'a'},
      {TEXT("abc"), 2, u'c'}, {TEXT("abc"), 3, 0}, {TEXT("abc"), 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CVOString(c.text).GetAt(c.index), c.unit) << "GetAt(" << c.index << ") of " << Quoted(c.text);
}

enum class Op { Left, Mid, Right };

struct PartCase {
  const WCHAR* text;
  Op op;
  // Wide enough for the unsigned counts of Left and Mid as well as the negative counts of Right;
  // the call narrows it to the type each method takes.
  LONGLONG a;  // count for Left and Right, start for Mid
  DWORD count; // Mid only
  const char16_t* expected;  // null: a null string
};

// A null string does not behave alike in the three methods. Left keeps it null, Mid turns it into
// an empty string, and Right keeps it null for a count of 1 but gives an empty string for 0.
// Counts beyond the text are cut to what is there, and a negative count for Right takes nothing,
// down to the smallest LONG.
TEST(CVOStringParts, LeftMidRight) {
  const PartCase cases[] = {
      {TEXT("abc"), Op::Left, 5, 0, u"abc"},
      {TEXT("abc"), Op::Left, 3, 0, u"abc"},
      {TEXT("abc"), Op::Left, 2, 0, u"ab"},
      {TEXT("abc"), Op::Left, 0, 0, u""},
      {kNull, Op::Left, 0, 0, nullptr},
      {kNull, Op::Left, 4, 0, nullptr},
      {TEXT("abcdef"), Op::Mid, 2, 100, u"cdef"},
      {TEXT("abcdef"), Op::Mid, 2, 2, u"cd"},
      {TEXT("abcdef"), Op::Mid, 1, (DWORD)-1, u"bcdef"},
      {TEXT("abcdef"), Op::Mid, 6, (DWORD)-1, u""},
      {TEXT("abcdef"), Op::Mid, 7, 1, u""},
      {TEXT("abcdef"), Op::Mid, 2, 0xFFFFFFFEu, u"cdef"},  // start + count wraps 32 bits
      {kNull, Op::Mid, 0, (DWORD)-1, u""},
      {kNull, Op::Mid, 3, 1, u""},
      {TEXT("abcdef"), Op::Right, 2, 0, u"ef"},
      {TEXT("abcdef"), Op::Right, 6, 0, u"abcdef"},
      {TEXT("abcdef"), Op::Right, 10, 0, u"abcdef"},
      {TEXT("abcdef"), Op::Right, 0, 0, u""},
      {TEXT("abcdef"), Op::Right, -1, 0, u""},
      {TEXT("abcdef"), Op::Right, -2147483647 - 1, 0, u""},
      {kNull, Op::Right, 1, 0, nullptr},
      {kNull, Op::Right, 0, 0, u""},
  };
  // Indexed by the numeric value of Op, so the order must follow the enumerators.
  static const char* const kNames[] = {"Left", "Mid", "Right"};
  for (const PartCase& c : cases) {
    const CVOString s(c.text);
    const CVOString part = c.op == Op::Left  ? s.Left(DWORD(c.a))
                           : c.op == Op::Mid ? s.Mid(DWORD(c.a), c.count)
                                             : s.Right(LONG(c.a));
    const std::string what = std::string(kNames[int(c.op)]) + "(" + std::to_string(c.a) +
                             (c.op == Op::Mid ? ", " + std::to_string(c.count) : "") + ") of " + Quoted(c.text);
    // TextOf gives an empty text for null and empty strings alike, so the null state needs a check
    // of its own.
    EXPECT_EQ(part.IsNull(), c.expected == nullptr) << what << " gave " << Describe(part);
    EXPECT_EQ(TextOf(part), std::u16string(c.expected ? c.expected : u"")) << what;
    if (!part.IsNull()) {
      // The part is sized from its own length, not from its source: 'cd' out of 'abcdef' has 2 +
      // 16 = 18 units.
      EXPECT_EQ(part.GetCapacity(), part.GetLength() + 16) << what << " has its own growth";
      // Holds even when the part is the whole text, as with Left(5) of 'abc': writing to one never
      // alters the other.
      EXPECT_NE(part.GetBuffer(), s.GetBuffer()) << what;
    }
    EXPECT_EQ(TextOf(s), std::u16string(c.text ? c.text : u"")) << what << " changed the string";
  }
}

// A negative start counts as 0, so Find('b', -5) gives 1. A start equal to the length is still
// valid and finds the empty pattern there, while a start past it finds nothing. ReverseFind
// answers where the last match begins, overlaps included: 'aa' in 'aaaa' is at 2. FindOneOf
// answers the first position in the text that holds a listed unit, whatever the order of the list:
// 'cb' on 'abc' gives 1.
TEST(CVOStringSearch, FindFindCharReverseFindFindOneOf) {
  const CVOString abc(TEXT("abc"));
  const CVOString null;
  struct Case {
    const char* what;
    // Filled in while the table is built, so the loop below only compares.
    LONG got;
    LONG expected;
  } cases[] = {
      {"Find('b', -5) on 'abc'", abc.Find(TEXT("b"), -5), 1},
      {"Find('', 2) on 'abc'", abc.Find(TEXT(""), 2), 2},
      {"Find('', 3) on 'abc'", abc.Find(TEXT(""), 3), 3},
      {"Find('z', 0) on 'abc'", abc.Find(TEXT("z"), 0), -1},
      {"Find('a', 4) on 'abc'", abc.Find(TEXT("a"), 4), -1},
      {"Find('a', 1) on 'abc'", abc.Find(TEXT("a"), 1), -1},
      {"Find('bc', 1) on 'abc'", abc.Find(TEXT("bc"), 1), 1},
      {"Find('B') on 'abc' (case counts)", abc.Find(TEXT("B")), -1},
      {"Find(null) on 'abc'", abc.Find(kNull), -1},
      {"Find('') on a null string", null.Find(TEXT("")), -1},
      {"FindChar('c', 1) on 'abc'", abc.FindChar(u'c', 1), 2},
      {"FindChar('a', 1) on 'abc'", abc.FindChar(u'a', 1), -1},
      {"ReverseFind('aa') on 'aaaa'", CVOString(TEXT("aaaa")).ReverseFind(TEXT("aa")), 2},
      {"ReverseFind('ab') on 'abxab'", CVOString(TEXT("abxab")).ReverseFind(TEXT("ab")), 3},
      {"ReverseFind('z') on 'abc'", abc.ReverseFind(TEXT("z")), -1},
      {"ReverseFind('') on 'abc'", abc.ReverseFind(TEXT("")), 3},
      {"ReverseFind('a') on a null string", null.ReverseFind(TEXT("a")), -1},
      {"FindOneOf('xyz') on 'abc'", abc.FindOneOf(TEXT("xyz")), -1},
      {"FindOneOf('cb') on 'abc'", abc.FindOneOf(TEXT("cb")), 1},
      {"FindOneOf('') on 'abc'", abc.FindOneOf(TEXT("")), -1},
      {"FindOneOf(null) on 'abc'", abc.FindOneOf(kNull), -1},
      {"FindOneOf('a') on a null string", null.FindOneOf(TEXT("a")), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// A tab is not trimmed and also shields the spaces behind it: TrimLeft leaves '\t ' whole. The
// brace and the backquote are the neighbours of 'z' and 'a' in ASCII, so the last row catches a
// range that is one unit too wide at either end.
TEST(CVOStringTrimCase, OnlySpacesAreTrimmedOnlyAsciiIsUpperCased) {
  struct Case {
    const WCHAR* text;
    const char16_t* right;
    const char16_t* left;
    const char16_t* upper;
  } cases[] = {
      {TEXT("  a b  "), u"  a b", u"a b  ", u"  A B  "},
      {TEXT("\t "), u"\t", u"\t ", u"\t "},
      {TEXT(" \t"), u" \t", u"\t", u" \t"},
      {TEXT("   "), u"", u"", u"   "},
      {TEXT(""), u"", u"", u""},
      {TEXT("aZ1\u00e9"), u"aZ1\u00e9", u"aZ1\u00e9", u"AZ1\u00e9"},
      {TEXT("{az}`"), u"{az}`", u"{az}`", u"{AZ}`"},
  };
  for (const Case& c : cases) {
    // Each operation edits its string in place, so each gets a fresh copy of the text.
    CVOString r(c.text), l(c.text), u(c.text);
    // Read from r before it is trimmed; l was built from the same text and so started with the
    // same capacity.
    const DWORD capacity = r.GetCapacity();
    // Each method answers the string itself, which is what lets the calls on the null string below
    // be chained.
    EXPECT_EQ(&r.TrimRight(), &r);
    EXPECT_EQ(&l.TrimLeft(), &l);
    EXPECT_EQ(&u.MakeUpper(), &u);
    EXPECT_EQ(TextOf(r), c.right) << "TrimRight of " << Quoted(c.text) << " gave " << Describe(r);
    EXPECT_EQ(TextOf(l), c.left) << "TrimLeft of " << Quoted(c.text) << " gave " << Describe(l);
    EXPECT_EQ(TextOf(u), c.upper) << "MakeUpper of " << Quoted(c.text) << " gave " << Describe(u);
    EXPECT_FALSE(r.IsNull() || l.IsNull()) << "trimming never gives a null string";
    EXPECT_EQ(l.GetCapacity(), capacity) << "TrimLeft keeps the buffer";
    EXPECT_EQ(l.GetBuffer()[l.GetLength()], 0);
  }
  CVOString null;
  // Null passes through all three unchanged and does not become an empty string.
  EXPECT_TRUE(null.TrimLeft().TrimRight().MakeUpper().IsNull());
}

// The zero unit is lost only when there is something to trim. TrimRight of ' a' + 0 sees the zero
// as the last unit, not a space, and leaves all three units. TrimLeft of the same text has a space
// to remove, rebuilds from 'a' up to the zero and gives 'a' alone.
TEST(CVOStringTrimCase, TrimmingMeasuresATextWithACountedZeroUnit) {
  // Each trim builds its result as a part does, from the text up to its first zero unit.
  struct Case {
    const WCHAR* text;  // then a counted zero unit, then `after`
    const WCHAR* after;
    // Spelled as escapes because a plain literal compared as a C string would end at its zero unit
    // and hide whether that unit was kept.
    const char* left;   // as Narrow shows it
    const char* right;
  } cases[] = {
      {TEXT(" a"), TEXT(""), "a", " a\\u0000"},
      {TEXT("a"), TEXT(" "), "a\\u0000 ", "a"},
      {TEXT("  "), TEXT(" "), "", ""},
      {TEXT(""), TEXT(""), "\\u0000", "\\u0000"},
  };
  for (const Case& c : cases) {
    CVOString l(c.text);
    l.AppendChar(0);
    for (const WCHAR* p = c.after; *p; ++p) l.AppendChar(*p);
    CVOString r(c.text);
    r.AppendChar(0);
    for (const WCHAR* p = c.after; *p; ++p) r.AppendChar(*p);
    const std::string what = "'" + Narrow(c.text) + "' + 0 + '" + Narrow(c.after) + "'";
    l.TrimLeft();
    r.TrimRight();
    EXPECT_EQ(Narrow(TextOf(l)), c.left) << "TrimLeft of " << what << " gave " << Describe(l);
    EXPECT_EQ(Narrow(TextOf(r)), c.right) << "TrimRight of " << what << " gave " << Describe(r);
    EXPECT_EQ(l.GetBuffer()[l.GetLength()], 0);
    EXPECT_EQ(r.GetBuffer()[r.GetLength()], 0);
  }
}

// EqualsNoCase is not symmetric: a null string equals '', but an empty string does not equal null.
// CompareNoCase does tell them apart both ways, with null ordered before empty (-1 and 1). A null
// CVOString as the argument gives the same answers as a null pointer.
TEST(CVOStringCompare, NullAndEmptyAsEachOperationSays) {
  const CVOString null, empty(TEXT("")), abc(TEXT("ABC"));
  const CVOString otherNull, otherEmpty(TEXT("")), otherAbc(TEXT("abc"));
  struct Case {
    const char* what;
    // LONG holds both the TRUE or FALSE of EqualsNoCase and the signed order of CompareNoCase, so
    // one table serves both.
    LONG got;
    LONG expected;
  } cases[] = {
      {"null EqualsNoCase(null)", null.EqualsNoCase(kNull), TRUE},
      {"null EqualsNoCase('')", null.EqualsNoCase(TEXT("")), TRUE},
      {"null EqualsNoCase('a')", null.EqualsNoCase(TEXT("a")), FALSE},
      {"'' EqualsNoCase(null)", empty.EqualsNoCase(kNull), FALSE},
      {"'' EqualsNoCase('')", empty.EqualsNoCase(TEXT("")), TRUE},
      {"'ABC' EqualsNoCase('abc')", abc.EqualsNoCase(TEXT("abc")), TRUE},
      {"'ABC' EqualsNoCase('abd')", abc.EqualsNoCase(TEXT("abd")), FALSE},
      {"'ABC' EqualsNoCase('ab')", abc.EqualsNoCase(TEXT("ab")), FALSE},
      {"null EqualsNoCase(null string)", null.EqualsNoCase(otherNull), TRUE},
      {"null EqualsNoCase(empty string)", null.EqualsNoCase(otherEmpty), TRUE},
      {"null EqualsNoCase('abc' string)", null.EqualsNoCase(otherAbc), FALSE},
      {"'' EqualsNoCase(null string)", empty.EqualsNoCase(otherNull), FALSE},
      {"'' EqualsNoCase(empty string)", empty.EqualsNoCase(otherEmpty), TRUE},
      {"'ABC' EqualsNoCase('abc' string)", abc.EqualsNoCase(otherAbc), TRUE},
      {"null CompareNoCase(null)", null.CompareNoCase(kNull), 0},
      {"null CompareNoCase('')", null.CompareNoCase(TEXT("")), -1},
      {"'' CompareNoCase(null)", empty.CompareNoCase(kNull), 1},
      {"'' CompareNoCase('')", empty.CompareNoCase(TEXT("")), 0},
      {"'ABC' CompareNoCase('abc')", abc.CompareNoCase(TEXT("abc")), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Only the sign is checked here, as the size of a non-zero answer is not fixed by this test.
  EXPECT_LT(abc.CompareNoCase(TEXT("abd")), 0) << "'ABC' against 'abd'";
  EXPECT_GT(abc.CompareNoCase(TEXT("ab")), 0) << "'ABC' against 'ab'";
}

// The search goes on one unit after the start of the match, in the changed text, so it can match
// text just put in. 'abb' with 'ab' to 'xa' becomes 'xab', then matches again at 1 and ends as
// 'xxa' with a count of 2. 'abab' with 'ab' to '' becomes 'ab', resumes at 1 and misses the match
// now at 0, so the count is 1. A replacement that holds the pattern is refused outright, as it
// would keep producing new matches.
TEST(CVOStringReplace, ResumesOneUnitAfterEachMatch) {
  // The table keeps a pointer into this text, so it must live as long as the cases do.
  const std::u16string forty = Units(40);
  struct Case {
    const WCHAR* text;
    const WCHAR* pattern;
    const WCHAR* replacement;
    const char16_t* result;
    LONG count;
  } cases[] = {
      {TEXT("banana"), TEXT("a"), TEXT("aa"), u"banana", 0},  // the replacement holds the pattern
      {TEXT("banana"), TEXT(""), TEXT("x"), u"banana", 0},
      {TEXT("banana"), kNull, TEXT("x"), u"banana", 0},
      {TEXT("xXx"), TEXT("x"), TEXT("y"), u"yXy", 2},
      {TEXT("abb"), TEXT("ab"), TEXT("xa"), u"xxa", 2},
      {TEXT("abab"), TEXT("ab"), TEXT(""), u"ab", 1},
      {TEXT("abab"), TEXT("ab"), kNull, u"ab", 1},
      {TEXT("aaaa"), TEXT("aa"), TEXT("b"), u"bb", 2},
      {TEXT("a\"b\""), TEXT("\""), TEXT("%22"), u"a%22b%22", 2},
      {TEXT("abc"), TEXT("abc"), forty.c_str(), nullptr, 1},
      {TEXT("abc"), TEXT("z"), TEXT("y"), u"abc", 0},
  };
  for (const Case& c : cases) {
    CVOString s(c.text);
    const LONG count = s.Replace(c.pattern, c.replacement);
    // A null result stands for the 40-unit text, which also forces the 19-unit buffer of 'abc' to
    // grow during the replacement.
    const std::u16string expected = c.result ? c.result : forty;
    const std::string what = "Replace(" + Quoted(c.pattern) + ", " + Quoted(c.replacement) + ") on " + Quoted(c.text);
    EXPECT_EQ(count, c.count) << what;
    EXPECT_EQ(TextOf(s), expected) << what << " gave " << Describe(s);
  }

  // A pattern or replacement taken from the string itself is read from a copy.
  CVOString own(TEXT("abcabc"));
  const std::u16string thirty = Units(30);
  // The pattern is the second 'abc' of the string. The first replacement makes 33 units, more than
  // the 22 available, so the buffer it points into has to be replaced while the search still needs
  // it.
  EXPECT_EQ(own.Replace(own.GetBuffer() + 3, thirty.c_str()), 2) << Describe(own);
  EXPECT_EQ(TextOf(own), Units(60));
  CVOString empty(TEXT("")), null;
  EXPECT_EQ(empty.Replace(TEXT("a"), TEXT("b")), 0);
  EXPECT_EQ(null.Replace(TEXT("a"), TEXT("b")), 0);
  // Finding nothing to replace must not turn a null string into an empty one.
  EXPECT_TRUE(null.IsNull());
}

}  // namespace
