// When the heap cannot supply a buffer, a CVOString stays valid: null, or as it was.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "failing_heap.h"
#include "string_view_of.h"

namespace {

// The tests replace the nothrow allocation with one that refuses on request. Where that
// replacement does not take effect nothing would be refused, and the checks that a refusal
// happened would fail for no fault of the string, so SetUp skips the test body.
class CVOStringAllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FailingNothrowNew::Works()) GTEST_SKIP() << "the allocator was replaced by a memory checker";
  }
};

// Records all that can be observed of a string. The buffer is compared by address, so moving to a
// new buffer counts as a change even if the text is equal. The text is a copy, so it stays
// readable after the string has changed or freed its buffer.
struct Snapshot {
  explicit Snapshot(const CVOString& s)
      : null(s.IsNull()), buffer(s.GetBuffer()), length(s.GetLength()), capacity(s.GetCapacity()), text(TextOf(s)) {}
  bool operator==(const Snapshot& o) const {
    return null == o.null && buffer == o.buffer && length == o.length && capacity == o.capacity && text == o.text;
  }
  bool null;
  const WCHAR* buffer;
  DWORD length;
  DWORD capacity;
  std::u16string text;
};

// The rules for a valid string: a null one has no length and no capacity, and any other has room
// for its terminator, has it at the end, and has no zero unit before it.
void ExpectValid(const CVOString& s, const std::string& what) {
  if (s.IsNull()) {
    EXPECT_EQ(s.GetLength(), 0u) << what;
    EXPECT_EQ(s.GetCapacity(), 0u) << what;
    return;
  }
  // An ASSERT because the next line reads the unit at the index of the length, which would lie
  // outside the buffer if this did not hold.
  ASSERT_GE(s.GetCapacity(), s.GetLength() + 1) << what << ": " << Describe(s);
  EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0) << what << ": " << Describe(s);
  // Counts up to the first zero unit, so a zero inside the text would make this smaller than the
  // stored length.
  EXPECT_EQ(std::u16string(s.GetBuffer()).size(), s.GetLength()) << what << ": " << Describe(s);
}

// Each op checks its own answer, since the operations report failure in different ways: a null
// result, false, 0 or the old buffer.
struct Case {
  const char* what;
  const WCHAR* start;  // null: a null string
  std::function<void(CVOString&)> op;
};

TEST_F(CVOStringAllocationFailure, TheStringIsLeftAsItWas) {
  const std::u16string longText = Units(40);
  const WCHAR* const abc = TEXT("abc");  // 19 units: 40 more units need a new buffer
  // The two Format rows tell what its answer means after a failure: it is the length of the text
  // still held, 3 for "abc" and 0 for a null string, and not the 1 unit that "5" would have taken.
  const Case cases[] = {
      {"construct into a null string", nullptr, [&](CVOString& s) { s = CVOString(longText.c_str()); }},
      {"Assign a longer text", abc, [&](CVOString& s) { EXPECT_EQ(s.Assign(longText.c_str()), s.GetBuffer()); }},
      {"Assign on a null string", nullptr, [&](CVOString& s) { EXPECT_EQ(s.Assign(abc), nullptr); }},
      {"Append a longer text", abc, [&](CVOString& s) { s.Append(longText.c_str()); }},
      {"Append on a null string", nullptr, [&](CVOString& s) { s.Append(abc); }},
      {"AppendChar on a null string", nullptr, [&](CVOString& s) { s.AppendChar(u'x'); }},
      {"Grow", abc, [&](CVOString& s) { EXPECT_FALSE(s.Grow(100)); }},
      {"GetBuffer", abc, [&](CVOString& s) { EXPECT_EQ(s.GetBuffer(100), nullptr); }},
      {"Format on a null string", nullptr, [&](CVOString& s) { EXPECT_EQ(s.Format(TEXT("%d"), 5), 0); }},
      {"Format on 'abc'", abc, [&](CVOString& s) { EXPECT_EQ(s.Format(TEXT("%d"), 5), 3); }},
      {"Replace growing the text", abc, [&](CVOString& s) { EXPECT_EQ(s.Replace(TEXT("b"), longText.c_str()), 0); }},
      {"Concat", abc, [&](CVOString& s) { EXPECT_TRUE(s.Concat(longText.c_str()).IsNull()); }},
      {"Left", abc, [&](CVOString& s) { EXPECT_TRUE(s.Left(1).IsNull()); }},
      {"Mid", abc, [&](CVOString& s) { EXPECT_TRUE(s.Mid(1).IsNull()); }},
      {"Right", abc, [&](CVOString& s) { EXPECT_TRUE(s.Right(1).IsNull()); }},
      {"copy", abc, [&](CVOString& s) { EXPECT_TRUE(CVOString(s).IsNull()); }},
  };
  for (const Case& c : cases) {
    // The string and its snapshot are made while the heap still works; under refusal the start
    // text could not be stored.
    CVOString s(c.start);
    const Snapshot before(s);
    {
      // Lives in its own block so that the heap works again before the second snapshot and the
      // messages are built.
      FailingNothrowNew failing(0, true);
      c.op(s);
      // Without this a row would pass for nothing if its operation found room in the buffer it
      // already had.
      EXPECT_TRUE(failing.Refused()) << c.what << ": the case asked for no allocation";
    }
    EXPECT_TRUE(Snapshot(s) == before) << c.what << " changed the string to " << Describe(s);
    ExpectValid(s, c.what);
  }
}

// Trimming and changing case are done in place. The string is built before the refusal begins, and
// the check at the end shows that no operation even asked for memory.
TEST_F(CVOStringAllocationFailure, OperationsThatNeedNoBufferStillWork) {
  CVOString s(TEXT("  Ab  "));
  FailingNothrowNew failing(0, true);
  s.TrimRight().TrimLeft().MakeUpper();
  EXPECT_EQ(TextOf(s), u"AB") << Describe(s);
  EXPECT_EQ(s.Find(TEXT("B")), 1);
  EXPECT_TRUE(s.EqualsNoCase(TEXT("ab")));
  EXPECT_FALSE(failing.Refused()) << "trimming and searching asked for a buffer";
}

// Fails each allocation of an operation in turn; every outcome must be a valid string whose text
// is one the operation may leave behind when it stops early.
struct SweepCase {
  const char* what;
  const WCHAR* start;
  std::function<LONG(CVOString&)> op;
  std::vector<std::u16string> allowed;  // indexed by the operation's answer
};

// Refuses allocation 0, then 1 and so on, until a run ends without reaching the refused one, which
// means that it completed. The answer is the number of replacements made, and it picks the text
// that must remain: for "xax", 0 leaves the text as it was, 1 gives 20 y and "ax" (22 units), and
// 2 gives all 41 units.
TEST_F(CVOStringAllocationFailure, EachAllocationOfAReplaceFailingInTurn) {
  const std::u16string y20 = Units(20, u'y');
  const SweepCase cases[] = {
      {"Replace('x', 20 y) on 'xax'", TEXT("xax"), [&](CVOString& s) { return s.Replace(TEXT("x"), y20.c_str()); },
       {u"xax", y20 + u"ax", y20 + u"a" + y20}},
      {"Replace('ab', '') on 'abab'", TEXT("abab"), [&](CVOString& s) { return s.Replace(TEXT("ab"), TEXT("")); },
       {u"abab", u"ab"}},
  };
  for (const SweepCase& c : cases) {
    bool completed = false;
    // The limit of 100 ends the loop if an operation keeps asking for memory; the check after the
    // loop then reports it.
    for (int n = 0; !completed && n < 100; ++n) {
      CVOString s(c.start);
      LONG answer;
      {
        FailingNothrowNew failing(n);
        answer = c.op(s);
        // Read before the block ends, while the object that knows the answer still exists.
        completed = !failing.Refused();
      }
      const std::string what = std::string(c.what) + " with allocation " + std::to_string(n) + " refused";
      ExpectValid(s, what);
      // These two ASSERTs guard the index into allowed below.
      ASSERT_GE(answer, 0) << what;
      ASSERT_LT(size_t(answer), c.allowed.size()) << what;
      EXPECT_EQ(TextOf(s), c.allowed[size_t(answer)]) << what << " answered " << answer << ", " << Describe(s);
      // A run without a refusal must reach the last entry; stopping early is accepted only after a
      // refusal.
      if (completed) {
        EXPECT_EQ(size_t(answer), c.allowed.size() - 1) << c.what << " undisturbed";
      }
    }
    EXPECT_TRUE(completed) << c.what << " never finished";
  }
}

// These functions make a new string, so there is no earlier state to compare with. The results are
// checked for validity alone, because a conversion cut short may come back null or with part of
// its text.
TEST_F(CVOStringAllocationFailure, ConversionsComeBackValid) {
  const std::function<CVOString()> conversions[] = {
      [] { return CVOString::Quote(TEXT("a\"b\"c")); },     [] { return CVOString::Unquote(TEXT("\"a%22b\"")); },
      [] { return CVOString::ToHex(TEXT("Zendrel!")); },    [] { return CVOString::FromHex(TEXT("5A656E6472656C")); },
      [] { return CVOString::GetLastErrorText(); },
  };
  for (size_t i = 0; i < sizeof conversions / sizeof conversions[0]; ++i) {
    bool completed = false;
    for (int n = 0; !completed && n < 200; ++n) {
      // Set again on each pass, because GetLastErrorText reads this value and calls made in
      // between may have changed it.
      SetLastError(ERROR_FILE_NOT_FOUND);
      FailingNothrowNew failing(n);
      const CVOString result = conversions[i]();
      completed = !failing.Refused();
      ExpectValid(result, "conversion " + std::to_string(i) + " with allocation " + std::to_string(n) + " refused");
    }
    EXPECT_TRUE(completed) << "conversion " << i;
  }
}

}  // namespace
