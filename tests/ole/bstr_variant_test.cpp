// BSTR and VARIANT, through the API alone; each check names what it saw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform.h"
#include "support/test_platform.h"

namespace {

// Reads the four bytes just before the text, where a BSTR keeps its byte count, so s must not be
// null. The count leaves out the terminator: seven units give 14. Copying the bytes avoids reading
// them through a cast DWORD pointer.
DWORD PrefixOf(BSTR s) {
  DWORD prefix;
  std::memcpy(&prefix, reinterpret_cast<const BYTE*>(s) - sizeof(DWORD), sizeof prefix);
  return prefix;
}

TEST(Bstr, AllocStringKeepsPrefixTextAndTerminator) {
  struct Case {
    const OLECHAR* text;
    UINT units;
  } cases[] = {{TEXT(""), 0}, {TEXT("a"), 1}, {TEXT("Zendrel"), 7}, {TEXT("\u00e9\u20ac"), 2}};
  for (const Case& c : cases) {
    BSTR s = SysAllocString(c.text);
    ASSERT_NE(s, nullptr) << "SysAllocString of " << c.units << " units";
    EXPECT_EQ(SysStringLen(s), c.units) << "SysStringLen";
    EXPECT_EQ(SysStringByteLen(s), c.units * 2) << "SysStringByteLen";
    EXPECT_EQ(PrefixOf(s), c.units * 2) << "byte-length prefix";
    // The terminator lies outside the counted length, so index c.units is still readable; for the
    // empty text it is s[0].
    EXPECT_EQ(s[c.units], 0) << "unit after the text";
    EXPECT_EQ(testplatform::WString(s, c.units), testplatform::WString(c.text));
    SysFreeString(s);
  }
}

TEST(Bstr, AllocStringLenCopiesExactlyTheUnitsAsked) {
  // Embedded zeros are kept: the length comes from the prefix, not from a terminator.
  const OLECHAR source[] = TEXT("ab\0cd");
  // The array holds six units with its closing zero; asking for five takes "ab", the inner zero
  // and "cd", and leaves the terminator to the allocation.
  BSTR s = SysAllocStringLen(source, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u) << "SysStringLen with an embedded zero";
  EXPECT_EQ(testplatform::WString(s, 5), testplatform::WString(source, 5));
  EXPECT_EQ(s[5], 0);
  SysFreeString(s);

  BSTR cut = SysAllocStringLen(TEXT("abcdef"), 3);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(SysStringLen(cut), 3u);
  // This string is built without a length, so it stops at the first zero and would run on past
  // "abc" if the terminator were missing.
  EXPECT_EQ(testplatform::WString(cut), TEXT("abc")) << "a shorter length cuts the text and terminates it";
  SysFreeString(cut);

  // With no source the four units have no stated content, so only the length and the terminator
  // are checked.
  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr) << "no source still allocates";
  EXPECT_EQ(SysStringLen(blank), 4u);
  EXPECT_EQ(blank[4], 0);
  SysFreeString(blank);
}

TEST(Bstr, NullIsAnsweredNotTrusted) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr) << "SysAllocString(NULL)";
  EXPECT_EQ(SysStringLen(nullptr), 0u) << "SysStringLen(NULL)";
  EXPECT_EQ(SysStringByteLen(nullptr), 0u) << "SysStringByteLen(NULL)";
  SysFreeString(nullptr);
  // Doubling 0xFFFFFFFF wraps to 0xFFFFFFFE in 32 bits, so an unchecked size could come out far
  // too small.
  EXPECT_EQ(SysAllocStringLen(TEXT("x"), 0xFFFFFFFFu), nullptr) << "a length whose bytes overflow 32 bits";
}

// Counts its references so a test can see what VariantClear released.
struct CountedUnknown : IUnknown {
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Nothing is deleted at zero: the object lives on the test's stack and its count must stay
  // readable after a release.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(Variant, InitThenClearOfEachKind) {
  VARIANT v;
  // The junk fill makes sure that the VT_EMPTY seen below was written by VariantInit.
  std::memset(&v, 0xAB, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(V_VT(&v), VT_EMPTY) << "vt after VariantInit: " << V_VT(&v);
  EXPECT_EQ(VariantClear(&v), S_OK) << "clearing VT_EMPTY";

  // No new VariantInit is needed between kinds, since each successful clear leaves the variant at
  // VT_EMPTY.
  v.vt = VT_I4;
  v.lVal = 42;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_EMPTY) << "vt after clearing VT_I4: " << V_VT(&v);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(TEXT("node value"));  // freed by the clear; leak checkers see it otherwise
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_EMPTY) << "vt after clearing VT_BSTR: " << V_VT(&v);

  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  EXPECT_EQ(VariantClear(&v), S_OK) << "a null BSTR inside the variant";

  CountedUnknown unk;
  // Takes a second reference for the variant to own. The count goes from 2 back to 1 when the
  // clear releases it, leaving the test's own.
  unk.AddRef();
  v.vt = VT_UNKNOWN;
  v.punkVal = &unk;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(unk.refs, 1u) << "references left after clearing VT_UNKNOWN";
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
}

TEST(Variant, UnknownTypeIsRefusedAndKept) {
  VARIANT v;
  VariantInit(&v);
  v.vt = 0x7FFF;
  v.lVal = 5;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << "clearing vt 0x7FFF";
  EXPECT_EQ(V_VT(&v), 0x7FFF) << "vt after the refused clear";
}

}  // namespace
