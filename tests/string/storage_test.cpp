// CVOString storage: the null state, growth by 16 units of slack, assignment and appending.
#include <gtest/gtest.h>

#include "string_view_of.h"

namespace {

// Holds the string by value, so a named string put in the table is copied once more. That does no
// harm to the expected numbers, because a copy is sized from its text: 'abc' has 19 units however
// often it is copied.
struct StateCase {
  const char* what;
  CVOString s;
  bool null;
  DWORD length;
  DWORD capacity;
};

// The terminator is looked at only when the string is not null, since a null string has no buffer
// to index.
void ExpectState(const CVOString& s, bool null, DWORD length, DWORD capacity, const std::string& what) {
  EXPECT_EQ(s.IsNull(), null) << what << ": " << Describe(s);
  EXPECT_EQ(s.GetLength(), length) << what << ": " << Describe(s);
  EXPECT_EQ(s.GetCapacity(), capacity) << what << ": " << Describe(s);
  if (!s.IsNull()) {
    EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0) << what << ": terminator";
  }
}

// A new buffer holds length + 16 units, so '' has 16 and 'abc' 19. Copies are sized by the same
// sum and do not inherit spare room: 'abc' in a 40-unit buffer is copied into 19.
TEST(CVOStringStorage, ConstructionAndCopies) {
  CVOString in40;
  in40.Assign(Units(24).c_str());  // 24 + 16 units
  in40.Assign(TEXT("abc"));
  ExpectState(in40, false, 3, 40, "'abc' kept in a 40-unit buffer");
  const CVOString copyOf40(in40);
  CVOString assignedFrom40;
  assignedFrom40 = in40;

  const StateCase cases[] = {
      {"from a null text", CVOString(nullptr), true, 0, 0},
      {"by default", CVOString(), true, 0, 0},
      {"from the empty text", CVOString(TEXT("")), false, 0, 16},
      {"from 'abc'", CVOString(TEXT("abc")), false, 3, 19},
      {"copy of 'abc' in 40 units", copyOf40, false, 3, 19},
      {"copy-assigned 'abc' in 40 units", assignedFrom40, false, 3, 19},
      {"copy of a null string", CVOString(CVOString()), true, 0, 0},
  };
  for (const StateCase& c : cases) ExpectState(c.s, c.null, c.length, c.capacity, c.what);
  EXPECT_NE(copyOf40.GetBuffer(), in40.GetBuffer()) << "a copy shares no buffer";
}

// A text that fits stays in the old buffer with its capacity unchanged; one that does not gets its
// length + 16, here 40 + 16 = 56.
TEST(CVOStringStorage, AssignKeepsOrGrowsTheBuffer) {
  CVOString s(Units(14).c_str());  // 30 units
  const WCHAR* before = s.GetBuffer();
  EXPECT_EQ(s.Assign(TEXT("a")), before) << "Assign answers the buffer";
  ExpectState(s, false, 1, 30, "'a' into 30 units");
  EXPECT_EQ(s.GetBuffer(), before) << "a shorter text reuses the buffer";

  CVOString small(TEXT("abc"));
  small.Assign(Units(40).c_str());
  ExpectState(small, false, 40, 56, "a 40-unit text into 19 units");

  // Assigning a string its own whole text leaves it as it was.
  small.Assign(small.GetBuffer());
  ExpectState(small, false, 40, 56, "own text assigned");
  EXPECT_EQ(TextOf(small), Units(40));
  small = small;
  ExpectState(small, false, 40, 56, "self-assignment");

  EXPECT_EQ(small.Assign(nullptr), nullptr) << "assigning a null text answers null";
  // Assigning null gives up the buffer as well as the text, so the append that follows starts from
  // nothing and gets 1 + 16 units rather than the former 56.
  ExpectState(small, true, 0, 0, "after assigning a null text");
  small.Append(TEXT("x"));
  ExpectState(small, false, 1, 17, "'x' appended to the released string");
  EXPECT_EQ(TextOf(small), u"x");
}

// Grow(n) does nothing while n is below the capacity. At n equal to the capacity it reallocates to
// n + 16, so Grow(21) keeps 22 units and Grow(22) makes 38.
TEST(CVOStringStorage, GrowCopiesTheWholeBufferAndNeverShrinks) {
  CVOString s(TEXT("abcdef"));  // 22 units
  s.Assign(TEXT("ab"));         // 'ef' and the old terminator stay as leftovers
  EXPECT_TRUE(s.Grow(21)) << "room already there";
  EXPECT_EQ(s.GetCapacity(), 22u);
  EXPECT_TRUE(s.Grow(22));
  ExpectState(s, false, 2, 38, "Grow(22) of 22 units");
  // Both sides are given a length of 6, since otherwise the comparison would end at the zero that
  // Assign wrote over the 'c'.
  EXPECT_EQ(std::u16string(s.GetBuffer(), 6), std::u16string(u"ab\0def", 6)) << "slack copied too";
  EXPECT_EQ(s.GetBuffer()[37], 0) << "new units are zero";
  EXPECT_TRUE(s.Grow(0));
  EXPECT_EQ(s.GetCapacity(), 38u) << "never shrinks";

  CVOString null;
  // Even a request for no units gives a null string a buffer, which makes it empty instead of
  // null.
  EXPECT_TRUE(null.Grow(0));
  ExpectState(null, false, 0, 16, "Grow(0) of a null string");
}

// The capacities fit a request for length + 2 units. The 14th append needs 13 + 2 = 15, below 16,
// and stays; the 15th needs 16, which is no longer below the capacity, and gets 16 + 16 = 32. A
// null string gets 2 + 16 = 18.
TEST(CVOStringStorage, AppendCharGrowsOneUnitAhead) {
  CVOString s(TEXT(""));
  for (int i = 1; i <= 14; ++i) {
    s.AppendChar(WCHAR(u'a' + i - 1));
    ASSERT_EQ(s.GetCapacity(), 16u) << "after " << i << " appends: " << Describe(s);
  }
  s.AppendChar(u'o');
  ExpectState(s, false, 15, 32, "the 15th append");
  EXPECT_EQ(TextOf(s), u"abcdefghijklmno");

  CVOString fromNull;
  fromNull.AppendChar(u'z');
  ExpectState(fromNull, false, 1, 18, "AppendChar on a null string");
}

// The length counts the zero, but copying and appending measure up to it. The copy therefore has 2
// units of text, and Append puts 'x' over the zero at index 2, so the length is 3 both before and
// after.
TEST(CVOStringStorage, CountedZeroFromAppendChar) {
  CVOString s(TEXT("ab"));
  s.AppendChar(0);
  EXPECT_EQ(s.GetLength(), 3u) << "the zero unit is counted: " << Describe(s);
  const CVOString copy(s);
  ExpectState(copy, false, 2, 18, "copy of 'ab' + zero unit");
  EXPECT_EQ(TextOf(copy), u"ab");
  s.Append(TEXT("x"));
  EXPECT_EQ(TextOf(s), u"abx") << "Append writes at the first zero unit: " << Describe(s);
  EXPECT_EQ(s.GetLength(), 3u);
}

TEST(CVOStringStorage, AppendAfterWritesThroughGetBufferGrowsFromWhereItWrites) {
  // 14 units written into an empty string's buffer, not yet released: Append copies after them,
  // so the room must count them (sized from the stale length, 20 bytes went past the buffer).
  CVOString s(TEXT(""));
  LPWSTR p = s.GetBuffer(14);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 14; ++i) p[i] = u'a';
  s.Append(Units(10).c_str());
  EXPECT_EQ(TextOf(s), std::u16string(14, u'a') + Units(10)) << Describe(s);
  // 14 units written by hand, 10 appended and the terminator.
  EXPECT_GE(s.GetCapacity(), 25u) << Describe(s);

  // A buffer filled to its last unit has no terminator: what it holds is measured within it.
  CVOString full(TEXT(""));
  p = full.GetBuffer(15);
  // Read after GetBuffer, which may have enlarged the buffer; the loop must fill the real capacity
  // to leave no terminator.
  const DWORD capacity = full.GetCapacity();
  for (DWORD i = 0; i < capacity; ++i) p[i] = u'b';
  EXPECT_EQ(full.ReleaseBuffer(), capacity - 1) << Describe(full);
  p = full.GetBuffer(15);
  // ReleaseBuffer has just written a terminator, so the buffer is filled again to test copying and
  // appending without one.
  for (DWORD i = 0; i < full.GetCapacity(); ++i) p[i] = u'b';
  const CVOString copy(full);
  EXPECT_EQ(TextOf(copy), std::u16string(capacity - 1, u'b')) << Describe(copy);
  full.Append(TEXT("c"));
  EXPECT_EQ(TextOf(full), std::u16string(capacity - 1, u'b') + u"c") << Describe(full);
}

// Appending '' to a null string makes it empty, while appending null leaves it null. In the last
// row 3 + 16 = 19 units of text equal the capacity and leave no place for the terminator, so the
// buffer grows to 19 + 16 = 35.
TEST(CVOStringStorage, AppendAndConcat) {
  struct Case {
    const WCHAR* start;
    const WCHAR* appended;
    const char16_t* text;  // null: the string stays null
    DWORD capacity;
  } cases[] = {
      {nullptr, nullptr, nullptr, 0},
      {nullptr, TEXT(""), u"", 16},
      {nullptr, TEXT("abc"), u"abc", 19},
      {TEXT("abc"), nullptr, u"abc", 19},
      {TEXT("abc"), TEXT(""), u"abc", 19},
      {TEXT("abc"), TEXT("def"), u"abcdef", 19},
      {TEXT("abc"), u"0123456789abcdef", u"abc0123456789abcdef", 35},
  };
  for (const Case& c : cases) {
    CVOString s(c.start);
    // Done before the Append below, so that both start from the same text and can be compared.
    const CVOString joined = s.Concat(c.appended);
    EXPECT_EQ(TextOf(s), std::u16string(c.start ? c.start : u"")) << "Concat leaves the string alone";
    s.Append(c.appended);
    const std::string what = "'" + Narrow(c.start ? c.start : u"(null)") + "' + '" +
                             Narrow(c.appended ? c.appended : u"(null)") + "'";
    EXPECT_EQ(s.IsNull(), c.text == nullptr) << what << " gave " << Describe(s);
    EXPECT_EQ(TextOf(s), std::u16string(c.text ? c.text : u"")) << what;
    EXPECT_EQ(s.GetCapacity(), c.capacity) << what << " gave " << Describe(s);
    EXPECT_EQ(TextOf(joined), TextOf(s)) << "Concat of " << what;
  }
}

TEST(CVOStringStorage, AppendOfItsOwnTextSurvivesTheMove) {
  CVOString s(TEXT("abc"));  // 19 units
  s.Append(Units(13).c_str());
  // 3 + 13 = 16 units still fit. If this changed, the next append might not have to move the
  // buffer and the test would prove nothing.
  ASSERT_EQ(s.GetCapacity(), 19u);
  s.Append(s.GetBuffer());  // must grow, so the source moves
  EXPECT_EQ(TextOf(s), u"abc" + Units(13) + u"abc" + Units(13)) << Describe(s);
}

// GetBuffer(n) asks for n + 1 units to leave room for a terminator. On 19 units GetBuffer(10)
// changes nothing, but GetBuffer(18) asks for exactly 19 and so grows to 35. The length stays
// stale until ReleaseBuffer measures the text or is told its length.
TEST(CVOStringStorage, GetBufferAndReleaseBuffer) {
  CVOString s(TEXT("abc"));
  LPWSTR p = s.GetBuffer(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.GetCapacity(), 19u) << "GetBuffer(10) asks for 11 units";
  EXPECT_EQ(s.GetLength(), 3u) << "length untouched by GetBuffer";
  p[3] = u'd';
  p[4] = 0;
  EXPECT_EQ(s.ReleaseBuffer(), 4u) << "measured";
  EXPECT_EQ(s.ReleaseBuffer(2), 2u);
  EXPECT_EQ(TextOf(s), u"ab");
  EXPECT_EQ(s.ReleaseBuffer(1000), 18u) << "clamped to the capacity less one";
  EXPECT_EQ(s.GetBuffer()[18], 0) << "terminator at the clamped length";

  s.GetBuffer(18);
  EXPECT_EQ(s.GetCapacity(), 35u) << "GetBuffer(18) on 19 units";

  CVOString null;
  EXPECT_EQ(null.ReleaseBuffer(5), 0u) << "no buffer";
  EXPECT_TRUE(null.IsNull());
  // One more unit for the terminator would wrap this count to 0 in 32 bits and look like a tiny
  // request.
  EXPECT_EQ(null.GetBuffer((DWORD)-1), nullptr) << "room beyond any buffer is refused";
  EXPECT_TRUE(null.IsNull());
}

TEST(CVOStringStorage, FormatReplacesTheText) {
  CVOString s;
  EXPECT_EQ(s.Format(TEXT("%d-%s"), 7, TEXT("x")), 3);
  EXPECT_EQ(TextOf(s), u"7-x");
  EXPECT_EQ(s.GetCapacity(), 2065u) << "2049 + 16 on a null string";
  // The second call reuses the buffer and writes from its start, so nothing of '7-x' remains; 5 +
  // 1 + 3 + 1 + 4 makes 14 units.
  EXPECT_EQ(s.Format(TEXT("%05d|%-3s|%X"), 42, TEXT("ab"), 0xBEEFu), 14);
  EXPECT_EQ(TextOf(s), u"00042|ab |BEEF");
}

// The buffer is filled with '#' and then released at length 0, so Format finds enough room, keeps
// the buffer, and any unit it wrongly writes shows as a lost '#'.
TEST(CVOStringStorage, FormatNeverWritesPastItsRoom) {
  const std::u16string longText = Units(3000, u'L');
  CVOString s;
  LPWSTR p = s.GetBuffer(3000);
  ASSERT_NE(p, nullptr);
  for (DWORD i = 0; i < 3000; ++i) p[i] = u'#';
  s.ReleaseBuffer(0);
  // wvsprintfW stops at 1024 units with its terminator, inside the 2049-unit room.
  EXPECT_EQ(s.Format(TEXT("%s"), longText.c_str()), 1023) << "cut at 1023 units";
  EXPECT_EQ(TextOf(s), Units(1023, u'L'));
  EXPECT_EQ(s.GetBuffer()[1023], 0);
  EXPECT_EQ(s.GetBuffer()[1024], u'#') << "a unit past what wvsprintfW writes was written";
  EXPECT_EQ(s.GetBuffer()[2049], u'#') << "unit past the 2049-unit room was written";

  // On a fresh string the room is the whole heap block: a sanitizer build sees any overrun.
  CVOString fresh;
  EXPECT_EQ(fresh.Format(TEXT("%s%s"), longText.c_str(), longText.c_str()), 1023);
  EXPECT_EQ(fresh.GetCapacity(), 2065u);
}

}  // namespace
